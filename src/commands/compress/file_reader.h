#pragma once
// Reading a source file through an 8192-byte buffer, with the system's
// description on failure.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kelvadra::commands {

class BufferedFileReader {
public:
    static std::expected<BufferedFileReader, std::string> open(const std::string& path);
    BufferedFileReader(BufferedFileReader&& other) noexcept;
    BufferedFileReader& operator=(BufferedFileReader&&) = delete;
    ~BufferedFileReader();

    // Reads up to `size` bytes; fewer only at the end of the file.
    std::expected<std::size_t, std::string> read(void* out, std::size_t size);
    // The rest of the file.
    std::expected<std::vector<std::uint8_t>, std::string> read_all();
    int descriptor() const { return fd_; }

private:
    explicit BufferedFileReader(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(8192);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace kelvadra::commands
