#pragma once
// Reading JSON values into typed fields, with the reader's messages: what it
// found and what it expected.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvadra::core {

// "integer `5`", "floating point `80.0`", "string \"x\"", "boolean `true`",
// "null", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_value(const nlohmann::json& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);

// A JSON string only; numbers and booleans are refused.
std::expected<std::string, std::string> read_string(const nlohmann::json& value);
std::expected<bool, std::string> read_bool(const nlohmann::json& value);
// A JSON integer (no fraction, no exponent) within [0, max]; `expected`
// names the type in messages (for example "u8").
std::expected<std::uint64_t, std::string> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                                        std::string_view expected);

}  // namespace kelvadra::core
