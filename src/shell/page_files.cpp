/*
 * Serves page files stored in the program as brotli streams. Lookup walks the table by exact path
 * and decompresses the match into a fresh buffer; nothing is cached. The content type comes from
 * the file's leading bytes first and from the path's extension otherwise. serve_page_file tries
 * fallbacks in order, so "/about" can be answered by "/about.html" or "/about/index.html", and any
 * unknown path by "/index.html".
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kelvadra::shell {

namespace {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> packed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    // Start at the stored length and grow as the stream needs.
    std::vector<std::uint8_t> out(std::max<std::size_t>(packed.size(), 64));
    std::size_t available_in = packed.size();
    const std::uint8_t* next_in = packed.data();
    std::size_t written = 0;
    BrotliDecoderResult result;
    do {
        if (written == out.size()) out.resize(out.size() * 2);
        std::size_t available_out = out.size() - written;
        std::uint8_t* next_out = out.data() + written;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        // written is recomputed from how much output space the decoder left unused.
        written = out.size() - available_out;
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // All input is given in a single call, so a truncated stream ends the loop with
    // NEEDS_MORE_INPUT, and the check below turns that into none.
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after the stream's end also make it invalid.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    out.resize(written);
    return out;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Signatures are checked before the extension, so a file's actual format wins over its name. WebP
// needs at least 12 bytes, because "WEBP" sits at offset 8 after "RIFF".
std::optional<std::string> sniffed_type(std::span<const std::uint8_t> b) {
    if (starts_with(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
    if (starts_with(b, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
    if (starts_with(b, {'G', 'I', 'F', '8'})) return "image/gif";
    if (starts_with(b, {0x00, 0x00, 0x01, 0x00})) return "image/vnd.microsoft.icon";
    if (b.size() >= 12 && starts_with(b, {'R', 'I', 'F', 'F'}) && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
        return "image/webp";
    if (starts_with(b, {'w', 'O', 'F', '2'})) return "font/woff2";
    if (starts_with(b, {'w', 'O', 'F', 'F'})) return "font/woff";
    if (starts_with(b, {0x00, 'a', 's', 'm'})) return "application/wasm";
    return std::nullopt;
}

// The extension is taken from after the last slash, so "/v1.2/app" has none and gets octet-stream.
// Only the last dot counts ("a.tar.gz" → "gz"), and matching is case-sensitive, so "LOGO.PNG"
// relies on sniffing.
std::string type_from_extension(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {"html", "text/html"},     {"htm", "text/html"},
        {"js", "text/javascript"}, {"mjs", "text/javascript"},
        {"css", "text/css"},       {"json", "application/json"},
        {"svg", "image/svg+xml"},  {"png", "image/png"},
        {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},      {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"txt", "text/plain"},     {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
    }};
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    auto ext = name.substr(dot + 1);
    for (const auto& [known, type] : types)
        if (known == ext) return std::string(type);
    return "application/octet-stream";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> load_page_file(PageFileTable table, std::string_view path) {
    for (const auto& file : table)
        if (file.path == path) return brotli_decompress(file.brotli);
    return std::nullopt;
}

std::optional<ServedPageFile> serve_page_file(PageFileTable table, std::string_view path) {
    std::string base(path);
    // For "/docs" the order is "/docs", "/docs.html", "/docs/index.html", "/index.html"; the first
    // one found wins.
    for (std::string candidate : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
        if (auto bytes = load_page_file(table, candidate)) {
            // The type is taken from the candidate actually found, so "/docs" served from
            // "/docs.html" gets text/html.
            auto type = page_content_type(candidate, *bytes);
            return ServedPageFile{std::move(candidate), std::move(*bytes), std::move(type)};
        }
    }
    return std::nullopt;
}

std::string page_content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
    if (auto type = sniffed_type(bytes)) return *type;
    return type_from_extension(path);
}

}  // namespace kelvadra::shell
