/*
 * Decides whether a path lies in the file-system scope. check makes the path absolute and resolves
 * it with resolve_path. It then tests the result against the deny patterns, the allow patterns and
 * the run-time grants, in that order, so a deny match always wins. Patterns are split into
 * components and matched by parts_match: "$HOME" parts are compared literally and all other parts
 * go through wildcard_match. Grants from pickers and drops are added under a mutex that check also
 * takes.
 */
#include "shell/files/fs_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "shell/files/wildcard.h"

namespace kelvadra::shell {

namespace fs = std::filesystem;

namespace {

constexpr int max_symlinks = 40;  // what the kernel allows on one lookup

// relative_path drops the root, and empty parts are skipped, as after a trailing slash: "/a/b/"
// gives {"a", "b"}.
std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path.relative_path()) {
        auto text = part.string();
        if (!text.empty()) out.push_back(text);
    }
    return out;
}

struct PatternPart {
    std::string text;
    bool literal;
};

bool parts_match(const std::vector<PatternPart>& pattern, std::size_t p, const std::vector<std::string>& path,
                 std::size_t i) {
    if (p == pattern.size()) return i == path.size();
    const auto& part = pattern[p];
    if (!part.literal && part.text == "**") {
        for (std::size_t skip = i; skip <= path.size(); ++skip)
            if (parts_match(pattern, p + 1, path, skip)) return true;
        return false;
    }
    if (i == path.size()) return false;
    bool ok = part.literal ? part.text == path[i] : wildcard_match(part.text, path[i]);
    return ok && parts_match(pattern, p + 1, path, i + 1);
}

// The root when the working folder is gone.
fs::path working_folder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path("/") : cwd;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
    auto p = components(path), f = components(folder);
    // Compares whole components, so "/home/ab" is not inside "/home/a" even though its text starts
    // the same way.
    return p.size() >= f.size() && std::equal(f.begin(), f.end(), p.begin());
}

}  // namespace

std::expected<fs::path, std::string> resolve_path(const fs::path& path, const fs::path& cwd) {
    fs::path absolute = path.is_absolute() ? path : cwd / path;
    // Components still to walk, the next one last; the result grows and
    // shrinks at its end only, so the walk is linear in the path's length.
    std::vector<std::string> pending = components(absolute);
    // Reversed so that the next component sits at the back, where pop_back is cheap.
    std::reverse(pending.begin(), pending.end());
    std::string result;  // empty for the root
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // ".." drops the last component: "/a/b" becomes "/a", and "/a" becomes the empty root,
            // which stays empty.
            std::size_t cut = result.rfind('/');
            result.resize(cut == std::string::npos ? 0 : cut);
            continue;
        }
        std::size_t before = result.size();
        result += '/';
        result += part;
        struct stat st {};
        // lstat sees the link itself, so dangling links are followed too; a failing lstat keeps
        // the component as written.
        if (::lstat(result.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++links > max_symlinks) return std::unexpected("too many levels of symbolic links: " + path.string());
            std::error_code ec;
            fs::path target = fs::read_symlink(result, ec);
            if (ec) return std::unexpected("cannot read symbolic link " + result + ": " + ec.message());
            auto target_parts = components(target);
            // The target's parts go in reversed, so its first part is walked next. A relative
            // target continues from the link's folder: /a/l pointing to "b/c" walks /a/b and then
            // /a/b/c.
            pending.insert(pending.end(), target_parts.rbegin(), target_parts.rend());
            result.resize(target.is_absolute() ? 0 : before);
        }
    }
    return result.empty() ? fs::path("/") : fs::path(result);
}

bool path_matches_pattern(const fs::path& resolved, const std::string& pattern, const fs::path& resolved_home) {
    std::vector<PatternPart> parts;
    std::string rest = pattern;
    // "$HOME" is five characters long; its replacement parts are literal, so a "*" in the home
    // folder's name is not a wildcard.
    if (rest.starts_with("$HOME")) {
        for (auto& c : components(resolved_home)) parts.push_back({std::move(c), true});
        rest.erase(0, 5);
    } else if (!rest.starts_with("/")) {
        return false;  // patterns are absolute
    }
    for (auto& c : components(fs::path(rest))) parts.push_back({std::move(c), false});
    return parts_match(parts, 0, components(resolved), 0);
}

FsScope::FsScope(std::vector<std::string> allow, std::vector<std::string> deny, fs::path home)
    : allow_(std::move(allow)), deny_(std::move(deny)) {
    auto resolved = resolve_path(home, "/");
    // If the home folder cannot be resolved, it is kept as given.
    home_ = resolved ? *resolved : home;
}

void FsScope::add(const fs::path& path, Reach reach) {
    // A path that fails to resolve is dropped without adding a grant.
    auto resolved = resolve_path(path, working_folder());
    if (!resolved) return;
    std::lock_guard lock(mutex_);
    grants_.push_back({*resolved, reach});
}

void FsScope::add_picked_folder(const fs::path& folder) { add(folder, Reach::DirectEntries); }

void FsScope::add_picked_file(const fs::path& file) { add(file, Reach::Itself); }

void FsScope::add_dropped(const fs::path& path) {
    std::error_code ec;
    // is_directory follows links; on an error the path is treated as not a folder, so only the
    // path itself is granted.
    add(path, fs::is_directory(path, ec) ? Reach::Everything : Reach::Itself);
}

bool FsScope::granted_at_run_time(const fs::path& resolved) const {
    std::lock_guard lock(mutex_);
    for (const auto& grant : grants_) {
        if (resolved == grant.path) return true;
        // A grant of /d covers /d/f but not /d/e/f.
        if (grant.reach == Reach::DirectEntries && resolved.parent_path() == grant.path) return true;
        if (grant.reach == Reach::Everything && is_inside(resolved, grant.path)) return true;
    }
    return false;
}

std::expected<fs::path, std::string> FsScope::check(const std::string& path, Last last) const {
    std::string forbidden = "forbidden path: " + path;
    // A NUL would end the path early for the system: it would open another.
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
        return std::unexpected(forbidden);
    fs::path absolute = fs::path(path).is_absolute() ? fs::path(path) : working_folder() / path;
    fs::path name = absolute.filename();
    // AsName resolves only the parent and appends the name again, so "/d/link" stays a link name
    // instead of becoming its target. ".", ".." and an empty name are resolved fully.
    bool keep_name = last == Last::AsName && !name.empty() && name != "." && name != "..";
    auto resolved = resolve_path(keep_name ? absolute.parent_path() : absolute, "/");
    if (resolved && keep_name) *resolved /= name;
    if (!resolved) return std::unexpected(forbidden);
    // Deny comes before allow, so a path matched by both is forbidden.
    for (const auto& pattern : deny_)
        if (path_matches_pattern(*resolved, pattern, home_)) return std::unexpected(forbidden);
    for (const auto& pattern : allow_)
        if (path_matches_pattern(*resolved, pattern, home_)) return resolved;
    if (granted_at_run_time(*resolved)) return resolved;
    return std::unexpected(forbidden);
}

}  // namespace kelvadra::shell
