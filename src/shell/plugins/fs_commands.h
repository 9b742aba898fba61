#pragma once
// The disk work of the file-system plugin, on paths the scope has judged.
// Each answers the command's JSON text or its error text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "shell/byte_body.h"
#include "shell/files/judged_open.h"
#include "shell/quota.h"
#include "shell/resource_table.h"

namespace kelvadra::shell {

using FsAnswer = std::expected<std::string, std::string>;

// A file larger than this is refused before it is read. The page decodes
// what it reads in the web view and draws it on a canvas of at most
// 32768 x 8192 pixels; 256 MiB is one byte for each of them, more than an
// image file of that many pixels needs in any format the page decodes.
inline constexpr std::uint64_t max_read_size = 256ull * 1024 * 1024;

// `shown` is the path as the page gave it, for the error texts.
// False only where the system says nothing is there; any other failure to
// look is an error.
FsAnswer fs_exists(const std::filesystem::path& judged, const std::string& shown);
FsAnswer fs_mkdir(const std::filesystem::path& judged, const std::string& shown, bool recursive);
// The whole file's bytes.
std::expected<ByteBody, std::string> fs_read_file(const std::filesystem::path& judged,
                                                                   const std::string& shown);
FsAnswer fs_write_file(const std::filesystem::path& judged, const std::string& shown,
                       std::span<const std::uint8_t> bytes);

struct OpenOptions {
    bool read = false;
    bool write = false;
    bool append = false;
    bool truncate = false;
    bool create = false;
    bool writes() const { return write || append; }
};

// No page needs more files open at once through "fs.open"; the bound keeps
// a page from using up the descriptors that every other file command needs.
inline constexpr std::uint64_t max_open_files = 256;

// A file opened by "fs.open", held in the resource table; `hold` is its
// place among the open files.
class OpenFile final : public Resource {
public:
    OpenFile(Fd fd, bool writable, Quota::Hold hold) : fd_(std::move(fd)), writable_(writable), hold_(std::move(hold)) {}
    // Writes all of the bytes; the number written, or the error.
    std::expected<std::size_t, std::string> write(std::span<const std::uint8_t> bytes);

private:
    std::mutex mutex_;  // one write at a time, so that writes do not interleave
    Fd fd_;
    bool writable_;
    Quota::Hold hold_;
};

// Takes a place among `open_files` first; refused when they are all taken.
std::expected<std::shared_ptr<OpenFile>, std::string> fs_open(const std::filesystem::path& judged,
                                                              const std::string& shown, const OpenOptions& options,
                                                              Quota& open_files);

}  // namespace kelvadra::shell
