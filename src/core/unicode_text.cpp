/*
 * Decodes UTF-8 one sequence at a time in decode_one. It checks each continuation byte against a
 * range, so overlong forms, surrogates and code points above U+10FFFF count as malformed. Trimming
 * works on decoded sequences from both ends. The lossy decoder copies well-formed sequences
 * unchanged and writes U+FFFD through append_utf8 for each malformed subpart.
 */
#include "core/unicode_text.h"

#include <cstdint>
#include <optional>

namespace kelvadra::core {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// One well-formed UTF-8 sequence at the start of `bytes`, or nothing. The
// length of a malformed prefix is the maximal subpart (at least one byte).
std::optional<Decoded> decode_one(std::string_view bytes, std::size_t& malformed_length) {
    // Reads bytes[0] without a check, so callers must pass a non-empty view; every loop below
    // tests empty() first.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    malformed_length = 1;
    if (b0 < 0x80) return Decoded{b0, 1};
    std::size_t needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        needed = 2;
        cp = b0 & 0x0F;
        // Only the second byte gets a narrowed range. After E0 it must be A0 or more, which
        // refuses overlong forms, and after ED at most 9F, which refuses surrogates. F0 and F4
        // keep four-byte forms within U+10000 to U+10FFFF.
        if (b0 == 0xE0) lower = 0xA0;
        if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        needed = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lower = 0x90;
        if (b0 == 0xF4) upper = 0x8F;
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 1; i <= needed; ++i) {
        if (i >= bytes.size()) return std::nullopt;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < lower || b > upper) return std::nullopt;
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        // Counts the bytes accepted so far. For E2 82 41 this reaches 2, so the lossy decoder
        // replaces E2 82 with one U+FFFD and then reads 41 as "A".
        malformed_length = i + 1;
    }
    return Decoded{cp, needed + 1};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t malformed = 0;
    while (!text.empty()) {
        auto d = decode_one(text, malformed);
        if (!d || !is_unicode_white_space(d->code_point)) break;
        text.remove_prefix(d->length);
    }
    while (!text.empty()) {
        // Step back over continuation bytes to the start of the last sequence.
        std::size_t start = text.size() - 1;
        // Backs up at most three bytes. If the candidate does not decode to a sequence that ends
        // exactly at the end, trimming stops, so a malformed tail is kept.
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        auto d = decode_one(text.substr(start), malformed);
        if (!d || start + d->length != text.size() || !is_unicode_white_space(d->code_point)) break;
        text.remove_suffix(d->length);
    }
    return text;
}

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t malformed = 0;
    while (!bytes.empty()) {
        if (auto d = decode_one(bytes, malformed)) {
            out.append(bytes.substr(0, d->length));
            bytes.remove_prefix(d->length);
        } else {
            append_utf8(out, 0xFFFD);
            // Bytes that cannot start a sequence cost one byte each: C0 AF gives two U+FFFD.
            bytes.remove_prefix(malformed);
        }
    }
    return out;
}

}  // namespace kelvadra::core
