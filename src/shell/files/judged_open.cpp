/*
 * Opens a path the scope has already resolved by walking it from the root, one component at a
 * time, without following symbolic links. open_parent holds each folder in turn through an Fd and
 * returns the last folder together with the final name. open_judged then opens that name relative
 * to the folder. Failures come back as std::error_code built from errno.
 */
#include "shell/files/judged_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvadra::shell {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Repeats the open for as long as a signal interrupts it.
int retry_open(int folder, const char* name, int flags, unsigned mode) {
    int fd;
    do fd = ::openat(folder, name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A folder opened only to walk through it; O_DIRECTORY with O_NOFOLLOW
// refuses a link (ENOTDIR), which is reported as the link it is.
std::expected<Fd, std::error_code> step_into(int folder, const std::string& name, bool create) {
    // O_PATH gives a descriptor that serves only as a base for later *at calls, and it needs no
    // read permission on the folder.
    constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = retry_open(folder, name.c_str(), flags, 0);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST means the folder appeared in the meantime, and the reopen below takes it.
        if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(last_error());
        fd = retry_open(folder, name.c_str(), flags, 0);
    }
    if (fd >= 0) return Fd(fd);
    auto error = last_error();
    struct stat st {};
    // ENOTDIR covers both a plain file and a link; the link case is reported as too many link
    // levels (ELOOP).
    if (errno == ENOTDIR && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return std::unexpected(error);
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The moved-from Fd is left at -1, so its destructor closes nothing.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<JudgedEntry, std::error_code> open_parent(const std::filesystem::path& judged, bool create_folders) {
    const std::string& text = judged.native();
    if (text.empty() || text.front() != '/') return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    int root = retry_open(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (root < 0) return std::unexpected(last_error());
    Fd folder(root);
    std::size_t start = 1;
    std::string name;
    // The name runs one component behind the walk: for "/a/b/c" the loop steps into a and b, then
    // returns b's folder with "c". For "/" the name stays empty.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        // A resolved path contains no "." or "..", so either one is refused as invalid.
        if (part == "." || part == "..") return std::unexpected(std::make_error_code(std::errc::invalid_argument));
        if (!name.empty()) {
            auto next = step_into(folder.get(), name, create_folders);
            if (!next) return std::unexpected(next.error());
            folder = std::move(*next);
        }
        name = std::move(part);
    }
    return JudgedEntry{std::move(folder), std::move(name)};
}

std::expected<Fd, std::error_code> open_judged(const std::filesystem::path& judged, int flags, unsigned mode) {
    auto entry = open_parent(judged);
    if (!entry) return std::unexpected(entry.error());
    // An empty name means the root, which is opened through ".".
    const char* name = entry->name.empty() ? "." : entry->name.c_str();
    // O_NOFOLLOW makes the open fail on a link at the last component instead of opening through
    // it.
    int fd = retry_open(entry->folder.get(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(last_error());
    return Fd(fd);
}

}  // namespace kelvadra::shell
