#pragma once
// Reading plugin command arguments, with the framework's argument errors.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvadra::shell {

std::string invalid_args(const std::string& key, const std::string& command, const std::string& detail);

// A required JSON string.
std::expected<std::string, std::string> string_arg(const nlohmann::json& args, const std::string& key,
                                                   const std::string& command);
// An optional boolean; missing or null gives the fallback.
std::expected<bool, std::string> bool_arg(const nlohmann::json& args, const std::string& key,
                                          const std::string& command, bool fallback);

}  // namespace kelvadra::shell
