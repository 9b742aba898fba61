#pragma once
// The page's files as they are stored in the program: one brotli stream per
// path, decompressed afresh for every request.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvadra::shell {

struct PageFile {
    std::string_view path;             // "/index.html"
    std::span<const std::uint8_t> brotli;  // one complete brotli stream
    std::size_t plain_size;            // what decompressing must give
};

using PageFileTable = std::span<const PageFile>;

// Exact, case-sensitive lookup, decompressed into a fresh buffer. A stream
// that fails to decompress counts as missing.
std::optional<std::vector<std::uint8_t>> load_page_file(PageFileTable table, std::string_view path);

struct ServedPageFile {
    std::string path;  // the table key that was served
    std::vector<std::uint8_t> bytes;
    std::string content_type;
};

// The scheme's lookup: the path, then path + ".html", then
// path + "/index.html", then "/index.html". None when even that is missing.
std::optional<ServedPageFile> serve_page_file(PageFileTable table, std::string_view path);

// From the content where it has a recognisable signature, else from the
// path's extension; "application/octet-stream" for anything unknown.
std::string page_content_type(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace kelvadra::shell
