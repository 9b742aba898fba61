#pragma once
// Readers of values in service replies. An absent value is nullptr.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvadra::core {

// The member's value when `value` is an object that has `key` (null counts
// as present); nullptr otherwise.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);
const nlohmann::json* find_member(const nlohmann::json* value, std::string_view key);

// Strings as they are, numbers as decimal text, booleans as "1"/"0";
// absent, null, arrays and objects give nothing.
std::optional<std::string> value_to_string(const nlohmann::json* value);

// true, the integer 1, or a string that trims to "1", "true" or "success"
// (ASCII case ignored).
bool value_is_truthy(const nlohmann::json* value);

}  // namespace kelvadra::core
