#pragma once
// Writing an encoder's output to the created file through an 8192-byte
// buffer; remembers the first system error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvadra::commands {

class FileSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    // Closes a file that flush_and_close did not (an item ended by an exception).
    ~FileSink();

    // False once a write has failed; see error().
    bool write(const void* data, std::size_t size);
    // Writes what is buffered and closes the file (also after a failure).
    bool flush_and_close();
    const std::string& error() const { return error_; }

    static constexpr std::size_t kBufferSize = 8192;

private:
    bool drain();
    int fd_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kBufferSize);
    std::size_t used_ = 0;
    std::string error_;
};

}  // namespace kelvadra::commands
