/*
 * Builds reader-style messages that pair the JSON value found with what was expected. The read_*
 * functions use them to return either a typed value or such a message.
 */
#include "core/json_expect.h"

namespace kelvadra::core {

using nlohmann::json;

std::string describe_json_value(const json& value) {
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump() quotes and escapes strings. Other scalars are wrapped in backticks instead.
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    // Any remaining value type, such as binary or discarded, falls back to the generic word.
    default: return "value";
    }
}

std::string invalid_type(const json& found, std::string_view expected) {
    return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const json& found, std::string_view expected) {
    return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::expected<std::string, std::string> read_string(const json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<bool, std::string> read_bool(const json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::uint64_t, std::string> read_unsigned(const json& value, std::uint64_t max,
                                                        std::string_view expected) {
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        // 300 read with max 255 and "u8" gives "invalid value: integer `300`, expected u8".
        if (n > max) return std::unexpected(invalid_value(value, expected));
        return n;
    }
    // nlohmann stores every non-negative integer as unsigned, so an integer that reaches here is
    // negative and gets the value message.
    if (value.is_number_integer()) return std::unexpected(invalid_value(value, expected));  // negative
    // Floats land here even when they are whole: 80.0 gives "invalid type: floating point `80.0`,
    // expected u8".
    return std::unexpected(invalid_type(value, expected));
}

}  // namespace kelvadra::core
