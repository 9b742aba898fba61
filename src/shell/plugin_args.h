#pragma once
// Reading plugin command arguments, with the framework's argument errors.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvadra::shell {

std::string invalid_args(const std::string& key, const std::string& command, const std::string& detail);

// A required JSON string.
std::expected<std::string, std::string> string_arg(const nlohmann::json& args, const std::string& key,
                                                   const std::string& command);
// An optional boolean; missing or null gives the fallback.
std::expected<bool, std::string> bool_arg(const nlohmann::json& args, const std::string& key,
                                          const std::string& command, bool fallback);
// A required JSON integer within [0, max]; `type` names it in messages ("u32").
std::expected<std::uint64_t, std::string> unsigned_arg(const nlohmann::json& args, const std::string& key,
                                                       const std::string& command, std::uint64_t max,
                                                       const std::string& type);
// Standard base64 with padding.
bool is_base64(const std::string& text);
// Required bytes, sent as base64 text.
std::expected<std::vector<std::uint8_t>, std::string> base64_arg(const nlohmann::json& args, const std::string& key,
                                                                 const std::string& command);

}  // namespace kelvadra::shell
