#pragma once
// Bytes handed between processes as a sealed memory file: once sealed it
// can neither shrink, grow nor be written again, so the side that maps it
// may read it without fearing that the sender changes or truncates it
// under its feet. Used by the program and by its web process extension.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace kelvadra::shell::gtk {

// The seals a descriptor must carry to be trusted.
int required_seals();

// A new sealed memory file holding `size` bytes from `data`; -1 on failure.
int make_sealed_bytes(const void* data, std::size_t size);

// The size of the sealed memory file `fd`, when it is one (a regular
// memory file carrying every required seal) of at most `max_size` bytes;
// else the reason it is refused.
std::expected<std::size_t, std::string> sealed_size(int fd, std::uint64_t max_size);

// Reads all `size` bytes of the memory file into `out`.
bool read_sealed_bytes(int fd, void* out, std::size_t size);

// The memory file's `size` bytes, mapped read-only; none when that fails.
// Sealed, they cannot change or go while mapped.
class SealedMapping {
public:
    SealedMapping(const std::uint8_t* at, std::size_t size) : at_(at), size_(size) {}
    ~SealedMapping();
    SealedMapping(const SealedMapping&) = delete;
    SealedMapping& operator=(const SealedMapping&) = delete;
    std::span<const std::uint8_t> bytes() const { return {at_, size_}; }

private:
    const std::uint8_t* at_;
    std::size_t size_;
};
std::shared_ptr<const SealedMapping> map_sealed_bytes(int fd, std::size_t size);

}  // namespace kelvadra::shell::gtk
