/*
 * Carries out file commands on paths the scope has already judged, working relative to the parent
 * folder that open_parent opens. look inspects an entry without following a link and without
 * opening it. open_regular runs look, then opens with O_NONBLOCK and checks again on the
 * descriptor, so only regular files are read or held open. Every failure has one shape: what
 * failed, the path as the page gave it, and why.
 */
#include "shell/plugins/fs_commands.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/files/file_replace.h"

namespace kelvadra::shell {

namespace fs = std::filesystem;

namespace {

// Must be called straight after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::string failure(const std::string& what, const std::string& shown, const std::string& why) {
    return what + " " + shown + ": " + why;
}

std::string failure(const std::string& what, const std::string& shown, const std::error_code& ec) {
    return failure(what, shown, ec.message());
}

// What sits at the judged path, without following a link there and without
// opening it (opening a device or a pipe may block or do something).
std::expected<struct stat, std::error_code> look(const fs::path& judged) {
    auto entry = open_parent(judged);
    if (!entry) return std::unexpected(entry.error());
    struct stat st {};
    const char* name = entry->name.empty() ? "." : entry->name.c_str();
    // An empty name means the judged path is the opened folder itself, so "." is inspected.
    if (::fstatat(entry->folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_error());
    return st;
}

// Why a file of this kind is not read or written, or empty when it may be.
std::string refusal(const struct stat& st) {
    // Directories and links are tested first, so each gets its own reason rather than the general
    // "not a regular file".
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory).message();
    if (S_ISLNK(st.st_mode)) return "a symbolic link, not followed here";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
}

// Opens a regular file of the judged path; never blocks on a special file.
std::expected<Fd, std::string> open_regular(const fs::path& judged, const std::string& what,
                                            const std::string& shown, int flags) {
    auto before = look(judged);
    if (before) {
        if (auto why = refusal(*before); !why.empty()) return std::unexpected(failure(what, shown, why));
    } else if (!(flags & O_CREAT) || before.error() != std::errc::no_such_file_or_directory) {
        return std::unexpected(failure(what, shown, before.error()));
    }
    // The kind may change between look and open; O_NONBLOCK keeps the open from waiting if a pipe
    // now stands there, and the fstat below then refuses it.
    auto fd = open_judged(judged, flags | O_NONBLOCK);
    if (!fd) return std::unexpected(failure(what, shown, fd.error()));
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure(what, shown, last_error()));
    if (auto why = refusal(st); !why.empty()) return std::unexpected(failure(what, shown, why));
    return std::move(*fd);
}

}  // namespace

FsAnswer fs_exists(const fs::path& judged, const std::string& shown) {
    auto found = look(judged);
    if (found) return "true";
    // not_a_directory covers a path through a file, such as "a.txt/b", which also means that
    // nothing is there.
    if (found.error() == std::errc::no_such_file_or_directory || found.error() == std::errc::not_a_directory) return "false";
    return std::unexpected(failure("failed to check", shown, found.error()));
}

FsAnswer fs_mkdir(const fs::path& judged, const std::string& shown, bool recursive) {
    const std::string what = "failed to create folder";
    auto entry = open_parent(judged, recursive);
    if (!entry) return std::unexpected(failure(what, shown, entry.error()));
    const char* name = entry->name.empty() ? "." : entry->name.c_str();
    // The 0777 mode is reduced by the process umask, as mkdir always does.
    if (::mkdirat(entry->folder.get(), name, 0777) == 0) return "null";
    auto error = last_error();
    struct stat st {};
    // Recursively, a folder that is there already is what was asked for.
    if (recursive && error == std::errc::file_exists &&
        ::fstatat(entry->folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return "null";
    return std::unexpected(failure(what, shown, error));
}

std::expected<ByteBody, std::string> fs_read_file(const fs::path& judged, const std::string& shown) {
    const std::string what = "failed to read";
    auto fd = open_regular(judged, what, shown, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    struct stat st {};
    ::fstat(fd->get(), &st);
    auto too_large = [&] {
        return failure(what, shown, "the file is larger than " + std::to_string(max_read_size >> 20) +
                                        " MiB, too large for an image here");
    };
    // A file already over the limit is refused before any buffer is allocated.
    if (static_cast<std::uint64_t>(st.st_size) > max_read_size) return std::unexpected(too_large());

    // Read to the end, not to the size seen above: a file that grows while
    // it is read is still held to the limit. The buffer is not cleared
    // first: the read fills what is kept.
    std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
    // One byte more than the size seen: an unchanged 10-byte file fills 10 of 11 bytes, and the
    // next read returns 0, so no growth is needed.
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    std::size_t total = 0;
    for (;;) {
        if (total == room) {
            // Growth stops at max_read_size + 1, one byte past the limit, which is just enough to
            // show the file is too large. From 1 MiB the next size is 2 MiB + 64 KiB.
            if (total > max_read_size) return std::unexpected(too_large());
            std::size_t more = std::min<std::size_t>(total * 2 + 65536, max_read_size + 1);
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(more);
            std::copy_n(bytes.get(), total, grown.get());
            bytes = std::move(grown);
            room = more;
        }
        ssize_t got = ::read(fd->get(), bytes.get() + total, room - total);
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(failure(what, shown, last_error()));
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    if (total > max_read_size) return std::unexpected(too_large());
    // The shared owner keeps the buffer alive for as long as the ByteBody's span points into it.
    std::shared_ptr<const std::uint8_t[]> held(std::move(bytes));
    return ByteBody(std::span<const std::uint8_t>(held.get(), total), held);
}

FsAnswer fs_write_file(const fs::path& judged, const std::string& shown, std::span<const std::uint8_t> bytes) {
    const std::string what = "failed to write";
    auto entry = open_parent(judged);
    if (!entry) return std::unexpected(failure(what, shown, entry.error()));
    // A path naming the parent folder itself cannot be written as a file.
    if (entry->name.empty()) return std::unexpected(failure(what, shown, std::make_error_code(std::errc::is_a_directory)));
    // A non-empty error code from replace_file means the write did not happen.
    if (auto error = replace_file(entry->folder.get(), entry->name, bytes)) return std::unexpected(failure(what, shown, error));
    return "null";
}

std::expected<std::size_t, std::string> OpenFile::write(std::span<const std::uint8_t> bytes) {
    // The flag is fixed when the file is built, so it is checked before the lock is taken.
    if (!writable_) return std::unexpected("failed to write: the file was not opened for writing");
    std::lock_guard lock(mutex_);
    if (auto error = write_all(fd_.get(), bytes)) return std::unexpected("failed to write: " + error.message());
    return bytes.size();
}

std::expected<std::shared_ptr<OpenFile>, std::string> fs_open(const fs::path& judged, const std::string& shown,
                                                              const OpenOptions& options, Quota& open_files) {
    // A place is taken before anything is opened. It moves into the OpenFile, which keeps it for
    // as long as the OpenFile lives.
    auto hold = open_files.take(1);
    if (!hold)
        return std::unexpected(failure("failed to open", shown, "a page holds at most " + std::to_string(open_files.limit()) +
                                                                   " files open at once; close one with resources.close first"));
    // {read, append} gives O_RDWR|O_APPEND, {write} gives O_WRONLY, and read alone gives O_RDONLY.
    int flags = options.writes() ? (options.read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (options.append) flags |= O_APPEND;
    if (options.truncate) flags |= O_TRUNC;
    if (options.create) flags |= O_CREAT;
    auto fd = open_regular(judged, "failed to open", shown, flags);
    if (!fd) return std::unexpected(fd.error());
    return std::make_shared<OpenFile>(std::move(*fd), options.writes(), std::move(*hold));
}

}  // namespace kelvadra::shell
