/*
 * Reads the named arguments of one command from shell::CommandArgs, a variant that may hold JSON
 * or a shell::RawBody. required and optional first refuse a raw byte body through
 * bytes_payload_error, then look the key up through member. text and optional_text add a string
 * check with core::read_string. Every failure text comes from error, which names the key and the
 * command. The reader keeps a reference to the arguments, so they must outlive it.
 */
#include "commands/command_args.h"

#include "core/json_expect.h"

namespace kelvadra::commands {

using nlohmann::json;

// The detail texts built below repeat the command, e.g. "invalid args `path` for command `open`:
// command open missing required key path".
std::string ArgReader::error(std::string_view key, std::string_view detail) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(detail);
}

// Null when the arguments are not JSON, not an object, or lack the key; otherwise a pointer into
// args_, valid while the arguments live.
const json* ArgReader::member(std::string_view key) const {
    const auto* value = std::get_if<json>(&args_);
    if (value == nullptr || !value->is_object()) return nullptr;
    auto it = value->find(key);
    return it == value->end() ? nullptr : &*it;
}

// Any JSON arguments pass here; only a raw body yields an error.
std::optional<std::string> ArgReader::bytes_payload_error(std::string_view key) const {
    if (!std::holds_alternative<shell::RawBody>(args_)) return std::nullopt;
    return error(key, "command " + command_ + " expected a value for key " + std::string(key) +
                          " but the IPC call used a bytes payload");
}

std::expected<const json*, std::string> ArgReader::required(std::string_view key) const {
    if (auto bytes = bytes_payload_error(key)) return std::unexpected(*bytes);
    const json* value = member(key);
    if (value == nullptr) {
        return std::unexpected(error(key, "command " + command_ + " missing required key " + std::string(key)));
    }
    return value;
}

// A missing key and an explicit null both give nullptr, so callers cannot tell them apart.
std::expected<const json*, std::string> ArgReader::optional(std::string_view key) const {
    if (auto bytes = bytes_payload_error(key)) return std::unexpected(*bytes);
    const json* value = member(key);
    if (value == nullptr || value->is_null()) return nullptr;
    return value;
}

std::expected<std::string, std::string> ArgReader::text(std::string_view key) const {
    auto value = required(key);
    if (!value) return std::unexpected(value.error());
    // read_string's own detail is wrapped with the key and command.
    auto text = core::read_string(**value);
    if (!text) return std::unexpected(error(key, text.error()));
    return *text;
}

std::expected<std::optional<std::string>, std::string> ArgReader::optional_text(std::string_view key) const {
    auto value = optional(key);
    if (!value) return std::unexpected(value.error());
    // Absent or null gives an empty optional, not an error.
    if (*value == nullptr) return std::optional<std::string>{};
    auto text = core::read_string(**value);
    if (!text) return std::unexpected(error(key, text.error()));
    return std::optional<std::string>(*text);
}

}  // namespace kelvadra::commands
