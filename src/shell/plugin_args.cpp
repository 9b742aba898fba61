#include "shell/plugin_args.h"

#include "core/json_expect.h"

namespace kelvadra::shell {

std::string invalid_args(const std::string& key, const std::string& command, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

namespace {
const nlohmann::json* find_member(const nlohmann::json& args, const std::string& key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}
}  // namespace

std::expected<std::string, std::string> string_arg(const nlohmann::json& args, const std::string& key,
                                                   const std::string& command) {
    const auto* value = find_member(args, key);
    if (!value) return std::unexpected(invalid_args(key, command, "command " + command + " missing required key " + key));
    auto text = core::read_string(*value);
    if (!text) return std::unexpected(invalid_args(key, command, text.error()));
    return text;
}

std::expected<bool, std::string> bool_arg(const nlohmann::json& args, const std::string& key,
                                          const std::string& command, bool fallback) {
    const auto* value = find_member(args, key);
    if (!value || value->is_null()) return fallback;
    auto flag = core::read_bool(*value);
    if (!flag) return std::unexpected(invalid_args(key, command, flag.error()));
    return flag;
}

}  // namespace kelvadra::shell
