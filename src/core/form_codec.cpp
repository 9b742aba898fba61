/*
 * Converts form and URL text byte by byte. serialize_form and percent_encode_unreserved share
 * append_escape and differ only in the bytes they keep and in how they treat the blank. parse_form
 * splits on "&" and "=" and runs each part through decode_form_component, which maps "+" to a
 * blank, percent-decodes, and then replaces malformed UTF-8.
 */
#include "core/form_codec.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace kelvadra::core {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void append_escape(std::string& out, unsigned char c) {
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
}

void append_form_encoded(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            append_escape(out, c);
    }
}

// Returns -1 for a non-hex character, so callers test for >= 0 before they use the value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode_form_component(std::string_view text) {
    std::string plus_as_space(text);
    // "+" is replaced before decoding: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". In the other
    // order the escaped plus would become a blank as well.
    std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
    return decode_utf8_lossy(percent_decode(plus_as_space));
}

}  // namespace

std::string serialize_form(const FormPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        append_form_encoded(out, name);
        out += '=';
        append_form_encoded(out, value);
    }
    return out;
}

std::string percent_encode_unreserved(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            append_escape(out, c);
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure both digits exist. "%41" becomes "A", while a trailing "%4" or
        // "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

FormPairs parse_form(std::string_view query) {
    FormPairs pairs;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto piece = query.substr(0, amp);
        // After a trailing "&" the rest is empty and the loop ends; "a=1&&b" yields an empty
        // middle piece, which is skipped below.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        const auto name = piece.substr(0, eq);
        // A piece without "=" gets an empty value: "flag" becomes ("flag", "").
        const auto value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
        pairs.emplace_back(decode_form_component(name), decode_form_component(value));
    }
    return pairs;
}

std::optional<std::string> first_value(const FormPairs& pairs, std::string_view name) {
    // A linear scan, so among duplicate names the earliest pair wins.
    for (const auto& [n, v] : pairs)
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace kelvadra::core
