/*
 * Provides the "fs" commands. On the UI thread, handle parses the arguments into a Job, then posts
 * the Job to the file executor along with the FsScope, the calling page's resource table and a
 * shared responder. On that worker, run judges the path through the scope (except for "write",
 * which uses an already open file) and calls the disk work. The result goes back as JSON text, as
 * bytes or as an error. init stores the scope and grants dropped files to it, so it must run
 * before any command.
 */
#include "shell/plugins/fs_plugin.h"

#include <asio/post.hpp>
#include <algorithm>
#include <limits>
#include <variant>

#include "runtime/task_runtime.h"
#include "shell/plugin_args.h"
#include "shell/plugins/fs_commands.h"

namespace kelvadra::shell {

namespace {

namespace fs = std::filesystem;

std::expected<OpenOptions, std::string> open_options(const nlohmann::json& args, const std::string& wire) {
    const nlohmann::json none = nlohmann::json::object();
    // Missing or null options read as an empty object, which means every flag is false.
    auto given = args.is_object() && args.contains("options") && !args["options"].is_null() ? args["options"] : none;
    if (!given.is_object()) return std::unexpected(invalid_args("options", wire, "expected an object"));
    OpenOptions options;
    // Each flag is read with bool_arg, so a missing one is false and a non-boolean one is an
    // error.
    for (auto [key, flag] : {std::pair{"read", &options.read}, {"write", &options.write}, {"append", &options.append},
                             {"truncate", &options.truncate}, {"create", &options.create}}) {
        auto value = bool_arg(given, key, wire, false);
        if (!value) return std::unexpected(value.error());
        *flag = *value;
    }
    // With no access flag the file opens read-only. {"create": true} alone therefore becomes
    // read-only and is refused below.
    if (!options.read && !options.writes()) options.read = true;
    if ((options.truncate || options.create) && !options.writes())
        return std::unexpected(invalid_args("options", wire, "create and truncate need write or append"));
    return options;
}

// One file command, judged and run on the file workers.
struct Job {
    // Only the fields of the command in hand are filled: rid for "write", path for the others,
    // bytes for "write_file" and "write", recursive for "mkdir", options for "open".
    std::string command;
    std::string path;
    ByteBody bytes;
    bool recursive = false;
    OpenOptions options;
    ResourceId rid = 0;
};

// A command's JSON text, or the bytes of a file read.
using FsResult = std::expected<std::variant<std::string, ByteBody>, std::string>;

FsResult run(const Job& job, const FsScope& scope, ResourceTable& resources) {
    if (job.command == "write") {
        // The id is looked up in the page's own table and must name an OpenFile; a wrong kind or a
        // closed id fails the same way.
        auto file = resources.get<OpenFile>(job.rid);
        if (!file) return std::unexpected("resource not found");
        auto written = file->write(job.bytes.bytes());
        if (!written) return std::unexpected(written.error());
        return std::to_string(*written);
    }
    // Commands that may create or replace their target judge the last step AsName; the others
    // Follow it.
    bool names_itself = job.command == "write_file" || (job.command == "open" && job.options.writes());
    auto judged = scope.check(job.path, names_itself ? FsScope::Last::AsName : FsScope::Last::Follow);
    if (!judged) return std::unexpected(judged.error());
    if (job.command == "exists") return fs_exists(*judged, job.path);
    if (job.command == "mkdir") return fs_mkdir(*judged, job.path, job.recursive);
    if (job.command == "read_file") {
        auto bytes = fs_read_file(*judged, job.path);
        if (!bytes) return std::unexpected(bytes.error());
        return std::move(*bytes);
    }
    if (job.command == "write_file") return fs_write_file(*judged, job.path, job.bytes.bytes());
    // Only "open" is left at this point, since handle accepts just the listed commands. Its files
    // count against the table's budget of max_open_files.
    auto file = fs_open(*judged, job.path, job.options, resources.budget("open files", max_open_files));
    if (!file) return std::unexpected(file.error());
    auto rid = resources.add(std::move(*file));
    // No id can be given once the table is closed, which means the page has been replaced.
    if (!rid) return std::unexpected(page_gone_text);
    return std::to_string(*rid);
}

class FsPlugin final : public Plugin {
public:
    std::string name() const override { return "fs"; }

    void init(PluginHost& host) override {
        scope_ = &host.fs_scope();
        host.on_files_dropped([scope = scope_](const std::vector<fs::path>& paths) {
            for (const auto& path : paths) scope->add_dropped(path);
        });
    }

    bool handle(PluginCall& call) override {
        // Returning false tells the caller that this plugin has no such command.
        static const char* const commands[] = {"exists", "mkdir", "read_file", "write_file", "open", "write"};
        if (std::find(std::begin(commands), std::end(commands), call.command) == std::end(commands)) return false;
        // Arguments are checked on the UI thread, so bad ones are rejected before any work is
        // posted.
        auto job = parse(call);
        if (!job) return reject_call(call, job.error());
        // Disk work leaves the UI thread for workers of its own; the answer
        // finds its way back.
        // The page's table is taken now: a page replaced meanwhile gets nothing.
        asio::post(runtime::file_executor(), [scope = scope_, resources = call.window->resources(), job = std::move(*job),
                                              responder = std::shared_ptr<Responder>(std::move(call.responder))] {
            // An exception from the disk work becomes a rejection that names the command and the
            // path.
            FsResult answer = [&]() -> FsResult {
                try {
                    return run(job, *scope, *resources);
                } catch (const std::exception& e) {
                    return std::unexpected("failed to " + job.command + " " + job.path + ": " + e.what());
                }
            }();
            if (!answer) responder->reject(std::move(answer.error()));
            else if (auto* bytes = std::get_if<ByteBody>(&*answer))
                responder->resolve_bytes(std::move(*bytes));
            else responder->resolve_json(std::move(std::get<std::string>(*answer)));
        });
        return true;
    }

private:
    static std::expected<Job, std::string> parse(PluginCall& call) {
        Job job;
        job.command = call.command;
        if (call.command == "write") {
            // The id must fit ResourceId; messages call that type "u32".
            auto rid = unsigned_arg(call.args, "rid", call.wire_name, std::numeric_limits<ResourceId>::max(), "u32");
            if (!rid) return std::unexpected(rid.error());
            job.rid = static_cast<ResourceId>(*rid);
        } else {
            auto path = string_arg(call.args, "path", call.wire_name);
            if (!path) return std::unexpected(path.error());
            job.path = std::move(*path);
        }
        // Bytes that came on the byte path take the place of the base64 "data" argument.
        if ((call.command == "write_file" || call.command == "write") && call.body) {
            job.bytes = std::move(*call.body);
        } else if (call.command == "write_file" || call.command == "write") {
            auto bytes = base64_arg(call.args, "data", call.wire_name);
            if (!bytes) return std::unexpected(bytes.error());
            job.bytes = ByteBody(std::move(*bytes));
        } else if (call.command == "mkdir") {
            auto flag = bool_arg(call.args, "recursive", call.wire_name, false);
            if (!flag) return std::unexpected(flag.error());
            job.recursive = *flag;
        } else if (call.command == "open") {
            auto options = open_options(call.args, call.wire_name);
            if (!options) return std::unexpected(options.error());
            job.options = *options;
        }
        return job;
    }

    // Set by init; FsPlugin does not own it.
    FsScope* scope_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace kelvadra::shell
