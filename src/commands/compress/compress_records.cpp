/*
 * Converts between JSON and the compress records. read_compress_items takes each item either as an
 * object with named keys or as a seven-element array in the order of the fields() table; both
 * forms use the same per-field readers from that table. Reading stops at the first bad item with
 * the reader's detail text. write_compress_results writes every result as an object with keys in a
 * fixed order.
 */
#include "commands/compress/compress_records.h"

#include <array>
#include <functional>
#include <limits>
#include <string_view>

#include "core/json_expect.h"

namespace kelvadra::commands {

using nlohmann::json;

namespace {

// Expectation texts that go into the type and length error details below.
constexpr std::string_view kItemExpectation = "struct CompressItem";
constexpr std::string_view kItemArrayExpectation = "struct CompressItem with 7 elements";
constexpr std::string_view kFewerElements = "fewer elements in array";

using FieldResult = std::expected<void, std::string>;

// These helpers write into `out` only after a successful read.
FieldResult read_text_field(const json& value, std::string& out) {
    auto text = core::read_string(value);
    if (!text) return std::unexpected(text.error());
    out = std::move(*text);
    return {};
}

template <typename Int>
FieldResult read_int_field(const json& value, Int& out, std::string_view type_name) {
    // The bound is the target type's maximum, so a quality of 256 is refused for the u8 field.
    auto n = core::read_unsigned(value, std::numeric_limits<Int>::max(), type_name);
    if (!n) return std::unexpected(n.error());
    out = static_cast<Int>(*n);
    return {};
}

// Null reads as absent.
template <typename Int>
FieldResult read_optional_int_field(const json& value, std::optional<Int>& out, std::string_view type_name) {
    // Only an explicit null resets; a key missing from an object never reaches here and leaves the
    // default empty value.
    if (value.is_null()) {
        out.reset();
        return {};
    }
    Int n{};
    if (auto ok = read_int_field(value, n, type_name); !ok) return ok;
    out = n;
    return {};
}

FieldResult read_bool_field(const json& value, bool& out) {
    auto b = core::read_bool(value);
    if (!b) return std::unexpected(b.error());
    out = *b;
    return {};
}

// The seven fields in declared order; the index is the array form's position.
struct Field {
    std::string_view key;
    bool required;
    std::function<FieldResult(const json&, CompressItem&)> read;
};

// Built once on first call; the row order is the array form's order, e.g. quality is element 2.
const std::array<Field, 7>& fields() {
    static const std::array<Field, 7> table{{
        {"input", true, [](const json& v, CompressItem& it) { return read_text_field(v, it.input); }},
        {"format", true, [](const json& v, CompressItem& it) { return read_text_field(v, it.format); }},
        {"quality", true, [](const json& v, CompressItem& it) { return read_int_field(v, it.quality, "u8"); }},
        {"width", false,
         [](const json& v, CompressItem& it) { return read_optional_int_field(v, it.width, "u32"); }},
        {"height", false,
         [](const json& v, CompressItem& it) { return read_optional_int_field(v, it.height, "u32"); }},
        {"keep_aspect", true, [](const json& v, CompressItem& it) { return read_bool_field(v, it.keep_aspect); }},
        {"target_kb", false,
         [](const json& v, CompressItem& it) { return read_optional_int_field(v, it.target_kb, "u64"); }},
    }};
    return table;
}

// Members come in the byte order of their keys (the reader's map order);
// a repeated key has already collapsed to its last value.
std::expected<CompressItem, std::string> read_object_form(const json& object) {
    CompressItem item;
    std::array<bool, 7> seen{};
    // Keys not in the table are skipped without error; each key is matched by a linear scan of the
    // seven rows.
    for (const auto& [key, value] : object.items()) {
        for (std::size_t i = 0; i < fields().size(); ++i) {
            if (fields()[i].key != key) continue;
            if (auto ok = fields()[i].read(value, item); !ok) return std::unexpected(ok.error());
            seen[i] = true;
            break;
        }
    }
    for (std::size_t i = 0; i < fields().size(); ++i) {
        // The first missing required field in table order is reported: an object with input and
        // format but no quality fails on "quality".
        if (fields()[i].required && !seen[i]) return std::unexpected(core::missing_field(fields()[i].key));
    }
    return item;
}

std::expected<CompressItem, std::string> read_array_form(const json& array) {
    CompressItem item;
    for (std::size_t i = 0; i < fields().size(); ++i) {
        // Fields are read in order, so a bad element before the end reports its own error first; a
        // five-element array fails at index 5 with invalid_length(5, ...). Optional fields still
        // need a slot, which may hold null.
        if (i >= array.size()) return std::unexpected(core::invalid_length(array.size(), kItemArrayExpectation));
        if (auto ok = fields()[i].read(array[i], item); !ok) return std::unexpected(ok.error());
    }
    // Longer arrays fail only after all seven fields have been read.
    if (array.size() > fields().size()) return std::unexpected(core::invalid_length(array.size(), kFewerElements));
    return item;
}

}  // namespace

std::expected<std::vector<CompressItem>, std::string> read_compress_items(const json& items) {
    if (!items.is_array()) return std::unexpected(core::invalid_type(items, "a sequence"));
    std::vector<CompressItem> out;
    out.reserve(items.size());
    for (const auto& element : items) {
        std::expected<CompressItem, std::string> item;
        if (element.is_object()) {
            item = read_object_form(element);
        } else if (element.is_array()) {
            item = read_array_form(element);
        } else {
            // An element that is neither object nor array, such as a string, fails the whole read.
            return std::unexpected(core::invalid_type(element, kItemExpectation));
        }
        if (!item) return std::unexpected(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

std::string write_compress_results(const std::vector<CompressResult>& results) {
    // ordered_json keeps the insertion order below in the output.
    auto array = nlohmann::ordered_json::array();
    for (const auto& r : results) {
        nlohmann::ordered_json object;
        object["input"] = r.input;
        object["output"] = r.output;
        object["ok"] = r.ok;
        object["size_kb"] = r.size_kb;
        object["width"] = r.width;
        object["height"] = r.height;
        // An absent error is written as JSON null.
        object["error"] = r.error ? nlohmann::ordered_json(*r.error) : nlohmann::ordered_json(nullptr);
        array.push_back(std::move(object));
    }
    // Paths may hold bytes that are not UTF-8: those become U+FFFD rather than failing.
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kelvadra::commands
