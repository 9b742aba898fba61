/*
 * Replaces a file by writing a new temporary file in the same folder, flushing it to disk, and
 * renaming it over the target name. replace_file performs these steps in order and uses write_all
 * for the bytes. On any failure it removes the temporary file and leaves the target as it was.
 */
#include "shell/files/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace kelvadra::shell {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// A short name, so that even a target of the longest allowed name gets one.
std::string temporary_name(std::mt19937_64& random) {
    char text[32];
    // One dot, 16 hex digits and ".tmp" make 21 characters plus the NUL, which fits the 32-byte
    // buffer.
    std::snprintf(text, sizeof text, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    return text;
}

}  // namespace

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A short write returns fewer bytes; the span moves forward by that many and the loop
        // writes the rest.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code replace_file(int folder, const std::string& name, std::span<const std::uint8_t> bytes) {
    struct stat old {};
    // AT_SYMLINK_NOFOLLOW inspects the entry itself, so a link at the target does not pass on its
    // target's mode.
    bool exists = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(old.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    bool keep_mode = exists && S_ISREG(old.st_mode);

    std::mt19937_64 random{std::random_device{}()};
    std::string temp;
    int fd = -1;
    // With O_EXCL an existing name fails with EEXIST; up to 100 fresh names are tried, and EINTR
    // also moves on to a new name.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporary_name(random);
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) return last_error();
    }
    if (fd < 0) return last_error();

    std::error_code error = write_all(fd, bytes);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    if (!error && keep_mode && ::fchmod(fd, old.st_mode & 07777) != 0) error = last_error();
    if (!error && ::fsync(fd) != 0) error = last_error();
    // close runs even after an earlier error; its own failure is reported only when nothing failed
    // before it.
    if (::close(fd) != 0 && !error) error = last_error();
    if (!error && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) error = last_error();
    if (error) {
        ::unlinkat(folder, temp.c_str(), 0);
        return error;
    }
    // Makes the rename itself lasting; the new file is whole either way.
    int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0) {
        ::fsync(listing);
        ::close(listing);
    }
    return {};
}

}  // namespace kelvadra::shell
