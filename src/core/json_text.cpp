#include "core/json_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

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

// Offset of the first number token whose value overflows a double.
std::size_t find_overflowing_number(std::string_view text) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && std::string_view("+-.eE0123456789").find(text[end]) != std::string_view::npos)
                ++end;
            const std::string token(text.substr(i, end - i));
            errno = 0;
            const double v = std::strtod(token.c_str(), nullptr);
            if (errno == ERANGE && std::isinf(v)) return i;
            i = end - 1;
        }
    }
    return text.size();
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
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // e.byte counts the bytes read, the faulty one included.
        return std::unexpected(parse_fault_description(e) + location_text(text, e.byte == 0 ? 0 : e.byte - 1));
    } catch (const json::out_of_range&) {
        return std::unexpected<std::string>("number out of range" + location_text(text, find_overflowing_number(text)));
    }
}

std::string compact_json(const json& value) {
    std::string out;
    write_value(out, value);
    return out;
}

}  // namespace kelvadra::core
