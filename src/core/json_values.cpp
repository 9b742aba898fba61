/*
 * Looks up object members and reads scalars loosely. The pointer overload of find_member lets
 * lookups chain, so an absent level passes nullptr along. value_to_string and value_is_truthy then
 * treat that nullptr as absent.
 */
#include "core/json_values.h"

#include "core/number_text.h"
#include "core/unicode_text.h"

namespace kelvadra::core {

using nlohmann::json;

const json* find_member(const json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const json* find_member(const json* value, std::string_view key) {
    return value ? find_member(*value, key) : nullptr;
}

std::optional<std::string> value_to_string(const json* value) {
    if (!value) return std::nullopt;
    switch (value->type()) {
    case json::value_t::boolean: return value->get<bool>() ? "1" : "0";
    case json::value_t::number_integer: return std::to_string(value->get<std::int64_t>());
    case json::value_t::number_unsigned: return std::to_string(value->get<std::uint64_t>());
    // Floats go through format_double, so 2.0 reads as "2.0" and never as "2".
    case json::value_t::number_float: return format_double(value->get<double>());
    case json::value_t::string: return value->get<std::string>();
    default: return std::nullopt;
    }
}

namespace {

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are lowered, so non-ASCII bytes must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool value_is_truthy(const json* value) {
    if (!value) return false;
    switch (value->type()) {
    case json::value_t::boolean: return value->get<bool>();
    // Only exactly 1 counts. 2 or -1 is false, and the float 1.0 falls to the default and is
    // false.
    case json::value_t::number_integer: return value->get<std::int64_t>() == 1;
    case json::value_t::number_unsigned: return value->get<std::uint64_t>() == 1;
    case json::value_t::string: {
        // Unicode White_Space is trimmed first, so " Success\n" and "TRUE " are truthy, while
        // "yes" is not.
        const auto text = trim_unicode_white_space(value->get_ref<const std::string&>());
        return text == "1" || equals_ascii_case_insensitive(text, "true") ||
               equals_ascii_case_insensitive(text, "success");
    }
    default: return false;
    }
}

}  // namespace kelvadra::core
