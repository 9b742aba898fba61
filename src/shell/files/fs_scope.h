#pragma once
// The file-system scope: the capability's path patterns plus what the user
// picks or drops during the run. Thread-safe; nothing of it is stored.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kelvadra::shell {

// Makes the path absolute (against `cwd`), then resolves it the way the
// system would: component by component, following symbolic links where
// they exist (also dangling ones) before applying "..". Components that do
// not exist are kept as written. The file-system commands act on this path.
std::expected<std::filesystem::path, std::string> resolve_path(const std::filesystem::path& path,
                                                                const std::filesystem::path& cwd);

// "*" matches within one component, "**" any number of components
// (including none). A leading "$HOME" is the resolved home folder, taken
// literally.
bool path_matches_pattern(const std::filesystem::path& resolved, const std::string& pattern,
                          const std::filesystem::path& resolved_home);

class FsScope {
public:
    FsScope(std::vector<std::string> allow, std::vector<std::string> deny, std::filesystem::path home);

    // The picked folder and the entries directly in it.
    void add_picked_folder(const std::filesystem::path& folder);
    // A picked file by itself.
    void add_picked_file(const std::filesystem::path& file);
    // A dropped file by itself; a dropped folder with everything below it.
    void add_dropped(const std::filesystem::path& path);

    // How the last component of a checked path is taken: followed when it is
    // a link (reading), or kept as the name itself (replacing a file, where a
    // link at the target is replaced, not written through).
    enum class Last { Follow, AsName };

    // The resolved path when the scope allows it, else the forbidden-path
    // error; also for a path holding NUL or longer than the system takes.
    std::expected<std::filesystem::path, std::string> check(const std::string& path, Last last = Last::Follow) const;

private:
    enum class Reach { Itself, DirectEntries, Everything };
    struct Grant {
        std::filesystem::path path;
        Reach reach;
    };
    void add(const std::filesystem::path& path, Reach reach);
    bool granted_at_run_time(const std::filesystem::path& resolved) const;

    std::vector<std::string> allow_;
    std::vector<std::string> deny_;
    std::filesystem::path home_;
    mutable std::mutex mutex_;
    std::vector<Grant> grants_;
};

}  // namespace kelvadra::shell
