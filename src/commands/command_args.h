#pragma once
// Reading a command's named arguments, with the argument-error texts the
// page receives when one is missing or mistyped.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/command_request.h"

namespace kelvadra::commands {

class ArgReader {
public:
    ArgReader(const shell::CommandArgs& args, std::string_view command) : args_(args), command_(command) {}

    // The member's JSON value; an error text when the key is missing, the
    // arguments are no object, or they are a raw byte body.
    std::expected<const nlohmann::json*, std::string> required(std::string_view key) const;
    // nullptr when the key is missing or null (or the arguments are no object).
    std::expected<const nlohmann::json*, std::string> optional(std::string_view key) const;

    std::expected<std::string, std::string> text(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;

    // "invalid args `key` for command `name`: detail"
    std::string error(std::string_view key, std::string_view detail) const;

private:
    const nlohmann::json* member(std::string_view key) const;
    std::optional<std::string> bytes_payload_error(std::string_view key) const;

    const shell::CommandArgs& args_;
    std::string command_;
};

}  // namespace kelvadra::commands
