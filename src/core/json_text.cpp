#include "core/json_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/number_text.h"

namespace kelvadra::core {
namespace {

using nlohmann::json;

// " at line L column C" for the byte offset `offset` (0-based) of `text`;
// an offset at or past the end points just after the last character.
std::string location_text(std::string_view text, std::size_t offset) {
    const std::size_t clamped = std::min(offset, text.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < clamped; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    std::size_t column = 1;
    for (std::size_t i = line_start; i < clamped; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The reader's message without its own position prefix and without the
// "last read" excerpt of the input.
std::string parse_fault_description(const json::parse_error& e) {
    std::string what = e.what();
    if (auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
    if (auto excerpt = what.find("; last read: '"); excerpt != std::string::npos) {
        auto rest = what.find("'; expected", excerpt);
        what.erase(excerpt, rest == std::string::npos ? std::string::npos : rest + 1 - excerpt);
    }
    return what;
}

// Calls `visit(offset)` for each byte outside string literals, in order,
// until it answers true; answers that offset, or the text's size.
template <class Visit>
std::size_t find_outside_strings(std::string_view text, Visit visit) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\0') ++i;
            else if (c == '"') in_string = false;
            if (c != '\0') continue;
        }
        if (c == '"') in_string = true;
        else if (visit(i)) return i;
    }
    return text.size();
}

// Offset of the first number token whose value overflows a double.
std::size_t find_overflowing_number(std::string_view text) {
    std::size_t token_end = 0;
    return find_outside_strings(text, [&](std::size_t i) {
        const char c = text[i];
        if (i < token_end || (c != '-' && (c < '0' || c > '9'))) return false;
        token_end = i;
        while (token_end < text.size() &&
               std::string_view("+-.eE0123456789").find(text[token_end]) != std::string_view::npos)
            ++token_end;
        const std::string token(text.substr(i, token_end - i));
        errno = 0;
        const double v = std::strtod(token.c_str(), nullptr);
        return errno == ERANGE && std::isinf(v);
    });
}

struct Fault {
    std::string description;
    std::size_t offset;
};

// The first place that ends the text as the reader may see it: a NUL byte
// (the reader would take it for the end of the input) or a container that
// opens one level deeper than allowed.
std::optional<Fault> find_cut(std::string_view text) {
    std::size_t depth = 0;
    std::optional<Fault> cut;
    find_outside_strings(text, [&](std::size_t i) {
        switch (text[i]) {
        case '\0': cut = Fault{"invalid character NUL", i}; return true;
        case '[':
        case '{':
            if (++depth <= kMaxJsonNesting) return false;
            cut = Fault{"nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels", i};
            return true;
        case ']':
        case '}':
            if (depth > 0) --depth;
            return false;
        default: return false;
        }
    });
    return cut;
}

std::expected<json, Fault> read_value(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // e.byte counts the bytes read, the faulty one included.
        return std::unexpected(Fault{parse_fault_description(e), e.byte == 0 ? 0 : e.byte - 1});
    } catch (const json::out_of_range&) {
        return std::unexpected(Fault{"number out of range", find_overflowing_number(text)});
    }
}

void write_string(std::string& out, const std::string& s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void write_value(std::string& out, const json& value) {
    switch (value.type()) {
    case json::value_t::null: out += "null"; break;
    case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case json::value_t::number_float: out += format_double(value.get<double>()); break;
    case json::value_t::string: write_string(out, value.get_ref<const std::string&>()); break;
    case json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            write_value(out, item);
        }
        out += ']';
        break;
    }
    case json::value_t::object: {
        // The object's std::map orders keys by bytes, which for UTF-8 is
        // code-point order.
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ',';
            first = false;
            write_string(out, key);
            out += ':';
            write_value(out, item);
        }
        out += '}';
        break;
    }
    default: out += "null"; break;
    }
}

}  // namespace

std::expected<json, std::string> parse_json_text(std::string_view text) {
    const auto refuse = [&](const Fault& fault) {
        return std::unexpected(fault.description + location_text(text, fault.offset));
    };
    // The reader would skip a byte order mark.
    if (text.starts_with("\xEF\xBB\xBF")) return refuse(Fault{"invalid byte order mark", 0});
    // Only the text before a cut reaches the reader; a fault that it finds
    // there comes first.
    const auto cut = find_cut(text);
    auto value = read_value(cut ? text.substr(0, cut->offset) : text);
    if (cut && (value || value.error().offset >= cut->offset)) return refuse(*cut);
    if (!value) return refuse(value.error());
    return std::move(*value);
}

std::string compact_json(const json& value) {
    std::string out;
    write_value(out, value);
    return out;
}

}  // namespace kelvadra::core
