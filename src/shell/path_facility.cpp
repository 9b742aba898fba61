/*
 * A plugin named "path" that answers three commands with JSON strings: the home folder, a join of
 * parts, and a path's last name. Any other command makes handle return false. A known command with
 * bad arguments is rejected through the responder and still returns true.
 */
#include <filesystem>

#include "shell/facilities.h"
#include "shell/home_folder.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

namespace fs = std::filesystem;

class PathFacility final : public Plugin {
public:
    std::string name() const override { return "path"; }

    bool handle(PluginCall& call) override {
        if (call.command == "known_folder") return known_folder(call);
        if (call.command == "join") return join(call);
        if (call.command == "basename") return basename(call);
        return false;
    }

private:
    // The text is JSON-encoded, so it arrives as a JSON string with its quotes escaped.
    static void answer(PluginCall& call, const std::string& text) { call.responder->resolve_json(nlohmann::json(text).dump()); }

    static bool known_folder(PluginCall& call) {
        auto kind = string_arg(call.args, "folder", call.wire_name);
        if (!kind) return reject_call(call, kind.error());
        // "home" is the only folder kind known; any other kind is rejected with its name.
        if (*kind != "home") return reject_call(call, "unknown folder: " + *kind);
        answer(call, home_folder());
        return true;
    }

    // Each part is appended; an absolute part starts the path afresh.
    static bool join(PluginCall& call) {
        auto parts = call.args.is_object() ? call.args.find("paths") : call.args.end();
        if (!call.args.is_object() || parts == call.args.end() || !parts->is_array()) {
            call.responder->reject(invalid_args("paths", call.wire_name, "expected a list of strings"));
            return true;
        }
        fs::path joined;
        for (const auto& part : *parts) {
            if (!part.is_string()) {
                call.responder->reject(invalid_args("paths", call.wire_name, "expected a list of strings"));
                return true;
            }
            // Empty parts are skipped, and std::filesystem's /= lets an absolute part replace what
            // came before. ["a","b"] gives "a/b", ["/a","","b","/c"] gives "/c", and an empty list
            // gives "".
            if (!part.get<std::string>().empty()) joined /= part.get<std::string>();
        }
        answer(call, joined.string());
        return true;
    }

    static bool basename(PluginCall& call) {
        auto path = string_arg(call.args, "path", call.wire_name);
        if (!path) return reject_call(call, path.error());
        // Trailing slashes are removed first so "/a/b/" gives "b". "/" stays "/" and is refused
        // below, as are "." and "..".
        std::string text = *path;
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        auto name = fs::path(text).filename().string();
        if (name.empty() || name == "/" || name == "." || name == "..")
            return reject_call(call, "the path has no base name: " + *path);
        answer(call, name);
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> make_path_facility() { return std::make_unique<PathFacility>(); }

}  // namespace kelvadra::shell
