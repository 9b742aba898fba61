/*
 * Buffers an encoder's output and writes it to an already opened descriptor, keeping the first
 * system error; once one is set, write refuses data and flush_and_close skips draining but still
 * closes.
 */
#include "commands/compress/file_sink.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "commands/compress/text_helpers.h"

namespace kelvadra::commands {

FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileSink::drain() {
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        // An interrupted write is retried with the same range.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes would never advance, so it fails as EIO.
        if (n <= 0) {
            error_ = system_message(n < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return true;
}

bool FileSink::write(const void* data, std::size_t size) {
    if (!error_.empty()) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        if (used_ == buffer_.size() && !drain()) return false;
        const std::size_t take = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes, take);
        used_ += take;
        bytes += take;
        size -= take;
    }
    return true;
}

bool FileSink::flush_and_close() {
    const bool drained = error_.empty() && drain();
    // A close failure is recorded only after a successful drain, so an earlier error stays the one
    // reported.
    if (fd_ >= 0 && ::close(fd_) != 0 && drained) error_ = system_message(errno);
    // Marked closed so the destructor does not close it again.
    fd_ = -1;
    return drained && error_.empty();
}

}  // namespace kelvadra::commands
