#pragma once
// Opening what the scope judged, and nothing else: the judged path is fully
// resolved, so any symbolic link found on it later was put there after the
// check. Every component is opened without following links, starting from
// the root, so a link swapped in makes the open fail instead of leading
// elsewhere.

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace kelvadra::shell {

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// The folder that holds the last component of `judged`, and that component.
struct JudgedEntry {
    Fd folder;
    std::string name;  // empty for the root itself
};

// Walks to the folder of the last component of an absolute, resolved path.
// With `create_folders`, missing folders on the way are made (mode 0777
// before the umask); a link met on the way fails with ELOOP.
std::expected<JudgedEntry, std::error_code> open_parent(const std::filesystem::path& judged,
                                                        bool create_folders = false);

// Opens the judged path itself with `flags` (O_NOFOLLOW and O_CLOEXEC are
// added; `mode` for O_CREAT).
std::expected<Fd, std::error_code> open_judged(const std::filesystem::path& judged, int flags, unsigned mode = 0666);

}  // namespace kelvadra::shell
