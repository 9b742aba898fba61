#pragma once
// Unicode-aware text helpers over UTF-8: White_Space trimming and the lossy
// decoder that replaces malformed byte sequences with U+FFFD.

#include <string>
#include <string_view>

namespace kelvadra::core {

bool is_unicode_white_space(char32_t code_point);

// Both ends trimmed of White_Space characters. Malformed bytes are not
// white space and stop the trim.
std::string_view trim_unicode_white_space(std::string_view text);

// Nothing left after trimming.
bool is_blank(std::string_view text);

// Bytes read as UTF-8; each maximal malformed subpart becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace kelvadra::core
