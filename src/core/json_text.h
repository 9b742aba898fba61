#pragma once
// Reading service replies as JSON and writing values back as compact text.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvadra::core {

// Containers nested deeper than this are a fault: no reply needs more, and
// nothing that walks a value later (the compact writer, copies) then goes
// as deep as the input says.
inline constexpr std::size_t kMaxJsonNesting = 256;

// One JSON value with white space around it and nothing else: a byte order
// mark, a NUL byte and nesting beyond kMaxJsonNesting are faults. Integers
// that fit 64 bits stay integers, other numbers are doubles; a repeated key
// keeps its last value.
// The fault text names the fault and ends with " at line L column C"
// (columns count characters from 1). It never quotes the input.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

// No blanks; object keys in code-point order; short escapes for \b \t \n
// \f \r, \u00xx for the other control characters, everything else as is;
// numbers as value_to_string writes them.
std::string compact_json(const nlohmann::json& value);

}  // namespace kelvadra::core
