/*
 * BufferedFileReader wraps one owned file descriptor with an internal buffer. read refills that
 * buffer from the descriptor whenever it is empty and copies out, returning fewer bytes than asked
 * only at end of file. read_all builds on read. The reader is move-only in use and closes its
 * descriptor on destruction.
 */
#include "commands/compress/file_reader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/compress/text_helpers.h"

namespace kelvadra::commands {

std::expected<BufferedFileReader, std::string> BufferedFileReader::open(const std::string& path) {
    // Non-blocking, so opening a FIFO returns at once (the caller refuses
    // what is not a regular file); reads of a regular file are unaffected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(system_message(errno));
    return BufferedFileReader(fd);
}

BufferedFileReader::BufferedFileReader(BufferedFileReader&& other) noexcept
    : fd_(other.fd_), buffer_(std::move(other.buffer_)), begin_(other.begin_), end_(other.end_) {
    // The moved-from reader gets -1, so its destructor closes nothing.
    other.fd_ = -1;
}

BufferedFileReader::~BufferedFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

// Asking for 10 bytes with 4 buffered copies those 4, refills, then copies 6 more; a 0-byte read
// from the descriptor is end of file and ends the loop early.
std::expected<std::size_t, std::string> BufferedFileReader::read(void* out, std::size_t size) {
    auto* dst = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
        if (begin_ == end_) {
            ssize_t n;
            do {
                n = ::read(fd_, buffer_.data(), buffer_.size());
            } while (n < 0 && errno == EINTR);
            // A read error discards the count of bytes already copied in this call.
            if (n < 0) return std::unexpected(system_message(errno));
            if (n == 0) break;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(size - done, end_ - begin_);
        std::memcpy(dst + done, buffer_.data() + begin_, take);
        begin_ += take;
        done += take;
    }
    return done;
}

std::expected<std::vector<std::uint8_t>, std::string> BufferedFileReader::read_all() {
    std::vector<std::uint8_t> all;
    struct stat st{};
    // The reserve is only a hint; a failed fstat or zero size just skips it.
    if (::fstat(fd_, &st) == 0 && st.st_size > 0) all.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[8192];
    for (;;) {
        auto n = read(chunk, sizeof chunk);
        if (!n) return std::unexpected(n.error());
        // An empty file gives an empty vector.
        if (*n == 0) return all;
        all.insert(all.end(), chunk, chunk + *n);
    }
}

}  // namespace kelvadra::commands
