/*
 * Passes bytes between processes through memory files. The sender writes the bytes into a new
 * memory file and seals it. The receiver checks the seals and the size with sealed_size, then
 * copies the bytes out with read_sealed_bytes or maps them read-only with map_sealed_bytes. A
 * SealedMapping unmaps its region when the last shared_ptr to it goes.
 */
#include "shell/gtk/sealed_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kelvadra::shell::gtk {

int required_seals() { return F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL; }

int make_sealed_bytes(const void* data, std::size_t size) {
    // Close-on-exec, with sealing allowed, without which F_ADD_SEALS would fail.
    int fd = ::memfd_create("kelvadra-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    const auto* at = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is taken as failure too, so the loop cannot spin.
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // F_SEAL_SEAL is among the seals, so the set of seals can no longer change.
    if (::fcntl(fd, F_ADD_SEALS, required_seals()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::expected<std::size_t, std::string> sealed_size(int fd, std::uint64_t max_size) {
    int seals = ::fcntl(fd, F_GET_SEALS);
    // All four required seals must be present; extra seals are accepted.
    if (seals < 0 || (seals & required_seals()) != required_seals())
        return std::unexpected("the request's bytes are not in a sealed memory file");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected("the request's bytes are not in a sealed memory file");
    if (static_cast<std::uint64_t>(info.st_size) > max_size)
        return std::unexpected("the request carries more than " + std::to_string(max_size >> 20) + " MiB of bytes");
    return static_cast<std::size_t>(info.st_size);
}

namespace {

// Faults the pages of [at, at + size) in with one call rather than one
// fault each, which costs much more where page faults are dear (a virtual
// machine). A kernel without it faults them in as they are written.
void populate(void* at, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounded inward to whole pages, start up and end down, so only pages wholly inside the buffer
    // are touched; with 4096-byte pages, at 0x1010 with size 0x3000 gives 0x2000 to 0x4000.
    auto start = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(at) + size) & ~(page - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)size;
#endif
}

}  // namespace

bool read_sealed_bytes(int fd, void* out, std::size_t size) {
    populate(out, size);
    auto* at = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < size) {
        // Reads at explicit offsets, so the descriptor's file position is neither used nor moved.
        ssize_t n = ::pread(fd, at + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before `size` bytes were read, which counts as failure.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

SealedMapping::~SealedMapping() {
    // The empty mapping points at a static byte and is never unmapped.
    if (size_ > 0) ::munmap(const_cast<std::uint8_t*>(at_), size_);
}

std::shared_ptr<const SealedMapping> map_sealed_bytes(int fd, std::size_t size) {
    static const std::uint8_t nothing = 0;
    // mmap refuses a zero length, so an empty file gets an empty, non-null mapping instead.
    if (size == 0) return std::make_shared<const SealedMapping>(&nothing, 0);
    // Populated at once: one call instead of a fault for every page.
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (at == MAP_FAILED) return nullptr;
    return std::make_shared<const SealedMapping>(static_cast<const std::uint8_t*>(at), size);
}

}  // namespace kelvadra::shell::gtk
