/*
 * Decides whether a path lies in the file-system scope. check resolves the path against the
 * working folder, following links at every component including the last. It then tests the result
 * against the deny patterns, the allow patterns and the run-time grants, in that order, so a deny
 * match always wins. Grants from pickers and drops are stored under a mutex that check also takes.
 */
#include "shell/fs_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "shell/wildcard.h"

namespace kelvadra::shell {

namespace fs = std::filesystem;

namespace {

constexpr int max_symlinks = 40;  // what the kernel allows on one lookup

// relative_path drops the root, and empty parts are skipped: "/a/b/" gives {"a", "b"}.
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

bool is_inside(const fs::path& path, const fs::path& folder) {
    auto p = components(path), f = components(folder);
    // Compares whole components, so "/home/ab" is not inside "/home/a".
    return p.size() >= f.size() && std::equal(f.begin(), f.end(), p.begin());
}

}  // namespace

std::expected<fs::path, std::string> resolve_path(const fs::path& path, const fs::path& cwd) {
    fs::path absolute = path.is_absolute() ? path : cwd / path;
    // Holds the components still to walk, with the next one at the front.
    std::deque<std::string> pending;
    for (auto& c : components(absolute)) pending.push_back(std::move(c));
    fs::path result = "/";
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // parent_path of "/" is "/", so ".." at the root stays at the root.
            result = result.parent_path();
            continue;
        }
        fs::path next = result / part;
        struct stat st {};
        // lstat sees the link itself, so dangling links are read too; a failing lstat keeps the
        // component as written.
        if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // More than 40 links on one path give an error, which check turns into forbidden.
            if (++links > max_symlinks) return std::unexpected("too many levels of symbolic links: " + path.string());
            std::error_code ec;
            fs::path target = fs::read_symlink(next, ec);
            if (ec) return std::unexpected("cannot read symbolic link " + next.string() + ": " + ec.message());
            auto target_parts = components(target);
            // The target's parts go in ahead of the rest, in their own order. The link name is not
            // added, so /a/l pointing to "b" continues at /a/b.
            pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
            if (target.is_absolute()) result = "/";
            continue;
        }
        result = std::move(next);
    }
    return result;
}

bool path_matches_pattern(const fs::path& resolved, const std::string& pattern, const fs::path& resolved_home) {
    std::vector<PatternPart> parts;
    std::string rest = pattern;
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
    // The home folder is resolved once, so "$HOME" patterns compare against the same form that
    // check produces; on failure it is kept as given.
    home_ = resolved ? *resolved : home;
}

void FsScope::add(const fs::path& path, Reach reach) {
    auto resolved = resolve_path(path, fs::current_path());
    if (!resolved) return;
    std::lock_guard lock(mutex_);
    grants_.push_back({*resolved, reach});
}

void FsScope::add_picked_folder(const fs::path& folder) { add(folder, Reach::DirectEntries); }

void FsScope::add_picked_file(const fs::path& file) { add(file, Reach::Itself); }

void FsScope::add_dropped(const fs::path& path) {
    std::error_code ec;
    add(path, fs::is_directory(path, ec) ? Reach::Everything : Reach::Itself);
}

bool FsScope::granted_at_run_time(const fs::path& resolved) const {
    std::lock_guard lock(mutex_);
    for (const auto& grant : grants_) {
        if (resolved == grant.path) return true;
        // DirectEntries covers the folder and its direct children; Everything covers all entries
        // below it.
        if (grant.reach == Reach::DirectEntries && resolved.parent_path() == grant.path) return true;
        if (grant.reach == Reach::Everything && is_inside(resolved, grant.path)) return true;
    }
    return false;
}

std::expected<fs::path, std::string> FsScope::check(const std::string& path) const {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    // A working folder that cannot be read falls back to "/".
    if (ec) cwd = "/";
    // An empty path counts as a failed resolution, so it is forbidden.
    auto resolved = path.empty() ? std::expected<fs::path, std::string>(std::unexpected("empty path"))
                                 : resolve_path(path, cwd);
    std::string forbidden = "forbidden path: " + path;
    if (!resolved) return std::unexpected(forbidden);
    for (const auto& pattern : deny_)
        if (path_matches_pattern(*resolved, pattern, home_)) return std::unexpected(forbidden);
    for (const auto& pattern : allow_)
        if (path_matches_pattern(*resolved, pattern, home_)) return resolved;
    if (granted_at_run_time(*resolved)) return resolved;
    return std::unexpected(forbidden);
}

}  // namespace kelvadra::shell
