#pragma once
// application/x-www-form-urlencoded serializing and parsing as browsers do
// it, and the RFC 3986 percent-encoder used in URLs built by hand.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvadra::core {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// name=value pairs joined by "&", in order. ASCII letters, digits and
// "*-._" stay, a blank becomes "+", every other byte "%XX" (upper case).
std::string serialize_form(const FormPairs& pairs);

// Keeps A-Z a-z 0-9 "-._~"; every other byte becomes "%XX" (upper case).
std::string percent_encode_unreserved(std::string_view text);

// "%XX" with two hex digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

// Splits at "&" (empty pieces skipped), each piece at its first "=";
// "+" becomes a blank, then percent-escapes are decoded, then the bytes are
// read as UTF-8 with U+FFFD for malformed sequences.
FormPairs parse_form(std::string_view query);

// The value of the first pair whose name equals `name` exactly.
std::optional<std::string> first_value(const FormPairs& pairs, std::string_view name);

}  // namespace kelvadra::core
