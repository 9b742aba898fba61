/*
 * Turns the JSON arguments of a plugin command into typed values, or into one error text that
 * names the key and the command as sent. Each reader looks its key up only in an object, so
 * arguments that are not an object read as if every key were missing. Required readers then fail,
 * while the boolean reader gives its fallback. Type checks are left to the core readers, and their
 * detail is wrapped in the same error shape.
 */
#include "shell/plugin_args.h"

#include <glib.h>

#include "core/json_expect.h"

namespace kelvadra::shell {

// With key "path", command "fs.exists" and detail "bad", the text is: invalid args `path` for
// command `fs.exists`: bad.
std::string invalid_args(const std::string& key, const std::string& command, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

namespace {
// Null when args is not an object or lacks the key. The pointer points into args, so it is valid
// only while args lives.
const nlohmann::json* find_member(const nlohmann::json& args, const std::string& key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::expected<const nlohmann::json*, std::string> required_member(const nlohmann::json& args, const std::string& key,
                                                                 const std::string& command) {
    const auto* value = find_member(args, key);
    // The detail repeats the command and key, so a missing "path" of "fs.exists" reads as invalid
    // args `path` for command `fs.exists`: command fs.exists missing required key path.
    if (!value) return std::unexpected(invalid_args(key, command, "command " + command + " missing required key " + key));
    return value;
}

}  // namespace

bool is_base64(const std::string& text) {
    // Padded base64 always comes in whole groups of four, so "QQ==" passes this test and "QQ="
    // fails here.
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '=') {
            // An '=' may stand only in the last two places: "QQ==" has them at indexes 2 and 3 of
            // 4, while "Q=QQ" fails at index 1. After any '=', a later non-'=' fails through
            // padding. The empty string passes and decodes to no bytes.
            if (i + 2 < text.size()) return false;
            ++padding;
        } else if (padding || !(g_ascii_isalnum(c) || c == '+' || c == '/')) {
            return false;
        }
    }
    return true;
}

std::expected<std::string, std::string> string_arg(const nlohmann::json& args, const std::string& key,
                                                   const std::string& command) {
    auto value = required_member(args, key, command);
    if (!value) return std::unexpected(value.error());
    auto text = core::read_string(**value);
    if (!text) return std::unexpected(invalid_args(key, command, text.error()));
    return text;
}

std::expected<bool, std::string> bool_arg(const nlohmann::json& args, const std::string& key,
                                          const std::string& command, bool fallback) {
    const auto* value = find_member(args, key);
    // An explicit null counts as absent, so {"recursive": null} gives the fallback rather than an
    // error.
    if (!value || value->is_null()) return fallback;
    auto flag = core::read_bool(*value);
    if (!flag) return std::unexpected(invalid_args(key, command, flag.error()));
    return flag;
}

std::expected<std::uint64_t, std::string> unsigned_arg(const nlohmann::json& args, const std::string& key,
                                                       const std::string& command, std::uint64_t max,
                                                       const std::string& type) {
    auto value = required_member(args, key, command);
    if (!value) return std::unexpected(value.error());
    auto number = core::read_unsigned(**value, max, type);
    if (!number) return std::unexpected(invalid_args(key, command, number.error()));
    return number;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_arg(const nlohmann::json& args, const std::string& key,
                                                                 const std::string& command) {
    auto text = string_arg(args, key, command);
    if (!text) return std::unexpected(text.error());
    // The text is checked here because the decode below has no error result of its own.
    if (!is_base64(*text)) return std::unexpected(invalid_args(key, command, "expected base64 text"));
    gsize size = 0;
    // The decoded buffer is allocated by GLib; it is copied into the vector and then released with
    // g_free.
    guchar* decoded = g_base64_decode(text->c_str(), &size);
    std::vector<std::uint8_t> bytes(decoded, decoded + size);
    g_free(decoded);
    return bytes;
}

}  // namespace kelvadra::shell
