/*
 * A "path" plugin answering path commands mostly by text alone: normalize, join, dirname, extname,
 * basename and is_absolute. Only resolve, which starts from the working folder, and known_folder,
 * which asks GLib and home_folder, consult the process or the user's settings. handle dispatches
 * on the command and returns false for any command it does not know. Single-path commands read
 * "path" through with_path, and list commands read "paths" through path_list.
 */
#include <glib.h>

#include <expected>
#include <filesystem>
#include <map>
#include <vector>

#include "shell/facilities/facilities.h"
#include "shell/files/home_folder.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

namespace fs = std::filesystem;

// "." and ".." folded away, repeated slashes made one, by the text alone; a
// trailing slash stays. Nothing on disk is asked.
std::string normalize_path(const std::string& path) {
    // Trace of "/a/./b/../c//": the parts a, b and c are kept, and ".." drops b, giving "/a/c/".
    // "a/.." gives ".", "/.." gives "/", and "../x/.." gives "..".
    bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop runs while start <= size, so the part after the last slash is read as well, and an
    // empty path still makes one empty part.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // In a relative path, a ".." that has nothing foldable before it is kept. In an
            // absolute path it is dropped, since nothing is above "/".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string body;
    for (std::size_t i = 0; i < parts.size(); ++i) body += (i ? "/" : "") + parts[i];
    std::string joined = absolute ? "/" + body : body.empty() ? std::string(".") : body;
    // A lone "/" is left as it is, and "a/" keeps its slash to give "a/".
    if (path.size() > 1 && path.back() == '/' && joined.back() != '/') joined += '/';
    return joined;
}

// A lone "/" is kept, so the root stays the root.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Falls back to "/" when the working folder cannot be read.
std::string working_folder() {
    std::error_code error;
    auto folder = fs::current_path(error);
    return error ? "/" : folder.string();
}

class PathFacility final : public Plugin {
public:
    std::string name() const override { return "path"; }

    bool handle(PluginCall& call) override {
        if (call.command == "known_folder") return known_folder(call);
        if (call.command == "resolve") return resolve(call);
        if (call.command == "normalize") return with_path(call, [](PluginCall& c, const std::string& path) {
            return resolve_call(c, normalize_path(path));
        });
        if (call.command == "join") return join(call);
        if (call.command == "dirname") return with_path(call, dirname);
        if (call.command == "extname") return with_path(call, extname);
        if (call.command == "basename") return with_path(call, basename);
        if (call.command == "is_absolute") return with_path(call, [](PluginCall& c, const std::string& path) {
            return resolve_call(c, !path.empty() && path.front() == '/');
        });
        return false;
    }

private:
    template <typename Work>
    static bool with_path(PluginCall& call, Work work) {
        auto path = string_arg(call.args, "path", call.wire_name);
        if (!path) return reject_call(call, path.error());
        return work(call, *path);
    }

    // "paths" must be an array in which every entry is a string. A single non-string entry refuses
    // the whole list.
    static std::expected<std::vector<std::string>, std::string> path_list(const PluginCall& call) {
        auto parts = call.args.is_object() ? call.args.find("paths") : call.args.end();
        std::vector<std::string> list;
        bool valid = parts != call.args.end() && parts->is_array();
        for (std::size_t i = 0; valid && i < parts->size(); ++i) {
            valid = (*parts)[i].is_string();
            if (valid) list.push_back((*parts)[i].get<std::string>());
        }
        if (!valid) return std::unexpected(invalid_args("paths", call.wire_name, "expected a list of strings"));
        return list;
    }

    static bool known_folder(PluginCall& call) {
        auto kind = string_arg(call.args, "folder", call.wire_name);
        if (!kind) return reject_call(call, kind.error());
        if (*kind == "home") return resolve_call(call, home_folder());
        static const std::map<std::string, const char* (*)()> base_folders = {
            {"config", g_get_user_config_dir}, {"data", g_get_user_data_dir}, {"cache", g_get_user_cache_dir},
            {"runtime", g_get_user_runtime_dir}, {"temp", g_get_tmp_dir}};
        static const std::map<std::string, GUserDirectory> user_folders = {
            {"desktop", G_USER_DIRECTORY_DESKTOP},   {"document", G_USER_DIRECTORY_DOCUMENTS},
            {"download", G_USER_DIRECTORY_DOWNLOAD}, {"music", G_USER_DIRECTORY_MUSIC},
            {"picture", G_USER_DIRECTORY_PICTURES},  {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
            {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS}};
        // Config, data, cache, runtime and temp come from GLib's base directory functions. The
        // named user folders come from g_get_user_special_dir.
        const char* folder = nullptr;
        if (auto base = base_folders.find(*kind); base != base_folders.end()) folder = base->second();
        else if (auto user = user_folders.find(*kind); user != user_folders.end())
            folder = g_get_user_special_dir(user->second);
        else return reject_call(call, "unknown folder: " + *kind);
        // The user's folder settings may leave some of them out.
        if (!folder) return reject_call(call, "the " + *kind + " folder is not set for this user");
        return resolve_call(call, folder);
    }

    // Each part is appended; an absolute part starts the path afresh.
    static bool join(PluginCall& call) {
        auto parts = path_list(call);
        if (!parts) return reject_call(call, parts.error());
        fs::path joined;
        for (const auto& part : *parts)
            if (!part.empty()) joined /= part;
        return resolve_call(call, joined.string());
    }

    // As join, from the working folder, then normalised: always absolute.
    static bool resolve(PluginCall& call) {
        auto parts = path_list(call);
        if (!parts) return reject_call(call, parts.error());
        fs::path joined = working_folder();
        for (const auto& part : *parts)
            if (!part.empty()) joined /= part;
        return resolve_call(call, without_trailing_slashes(normalize_path(joined.string())));
    }

    // "/a/b/" gives "/a", "/a" gives "/", and "a" gives ".". Trailing slashes are cut both before
    // the search and after it.
    static bool dirname(PluginCall& call, const std::string& path) {
        std::string text = without_trailing_slashes(path);
        if (text.empty() || text == "/") return reject_call(call, "the path has no parent folder: " + path);
        auto cut = text.find_last_of('/');
        if (cut == std::string::npos) return resolve_call(call, ".");
        return resolve_call(call, without_trailing_slashes(text.substr(0, cut + 1)));
    }

    // "archive.tar.gz" gives "gz". std::filesystem gives ".bashrc" no extension and "file." just
    // ".", so both are refused.
    static bool extname(PluginCall& call, const std::string& path) {
        auto extension = fs::path(without_trailing_slashes(path)).filename().extension().string();
        if (extension.size() < 2) return reject_call(call, "the path has no extension: " + path);
        return resolve_call(call, extension.substr(1));
    }

    // "/a/b/" gives "b". The filename of "/" is empty, so the root is refused, as are "." and
    // "..".
    static bool basename(PluginCall& call, const std::string& path) {
        auto name = fs::path(without_trailing_slashes(path)).filename().string();
        if (name.empty() || name == "/" || name == "." || name == "..")
            return reject_call(call, "the path has no base name: " + path);
        return resolve_call(call, name);
    }
};

}  // namespace

std::unique_ptr<Plugin> make_path_facility() { return std::make_unique<PathFacility>(); }

}  // namespace kelvadra::shell
