#include "shell/plugins/fs_plugin.h"

#include <glib.h>

#include <asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "runtime/task_runtime.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

namespace fs = std::filesystem;

std::string os_error(const std::string& what, const std::string& path, const std::error_code& ec) {
    return what + " " + path + ": " + ec.message();
}

std::expected<nlohmann::json, std::string> read_file(const fs::path& path, const std::string& shown) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(os_error("failed to read", shown, std::error_code(errno, std::generic_category())));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(os_error("failed to read", shown, std::error_code(errno, std::generic_category())));
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    nlohmann::json out = std::string(encoded);
    g_free(encoded);
    return out;
}

std::expected<nlohmann::json, std::string> write_file(const fs::path& path, const std::string& shown,
                                                      const std::string& base64) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &size);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    g_free(bytes);
    out.close();
    if (!out) return std::unexpected(os_error("failed to write", shown, std::error_code(errno, std::generic_category())));
    return nullptr;
}

std::expected<nlohmann::json, std::string> make_folder(const fs::path& path, const std::string& shown, bool recursive) {
    std::error_code ec;
    if (recursive) {
        fs::create_directories(path, ec);
    } else if (!fs::create_directory(path, ec) && !ec) {
        ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) return std::unexpected(os_error("failed to create folder", shown, ec));
    return nullptr;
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
        if (call.command != "exists" && call.command != "mkdir" && call.command != "read_file" &&
            call.command != "write_file")
            return false;
        auto path = string_arg(call.args, "path", call.wire_name);
        if (!path) return reject_call(call, path.error());
        std::string data;
        bool recursive = false;
        if (call.command == "write_file") {
            auto given = string_arg(call.args, "data", call.wire_name);
            if (!given) return reject_call(call, given.error());
            if (!is_base64(*given)) return reject_call(call, invalid_args("data", call.wire_name, "expected base64 text"));
            data = std::move(*given);
        } else if (call.command == "mkdir") {
            auto flag = bool_arg(call.args, "recursive", call.wire_name, false);
            if (!flag) return reject_call(call, flag.error());
            recursive = *flag;
        }
        // Disk work leaves the UI thread; the answer finds its way back.
        asio::post(runtime::executor(), [scope = scope_, command = call.command, shown = *path, data = std::move(data),
                                         recursive, responder = std::shared_ptr<Responder>(std::move(call.responder))] {
            auto resolved = scope->check(shown);
            std::expected<nlohmann::json, std::string> result = std::unexpected(std::string());
            if (!resolved) {
                result = std::unexpected(resolved.error());
            } else if (command == "exists") {
                std::error_code ec;
                result = fs::exists(*resolved, ec);
            } else if (command == "mkdir") {
                result = make_folder(*resolved, shown, recursive);
            } else if (command == "read_file") {
                result = read_file(*resolved, shown);
            } else {
                result = write_file(*resolved, shown, data);
            }
            if (result) responder->resolve_json(result->dump());
            else responder->reject(result.error());
        });
        return true;
    }

private:
    FsScope* scope_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace kelvadra::shell
