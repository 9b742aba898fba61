/*
 * Turns the "user" value of a service reply into UserInfo, requiring uid and token, and writes
 * UserInfo back as JSON text with a fixed member order.
 */
#include "commands/account/user_record.h"

#include "core/json_text.h"
#include "core/json_values.h"

namespace kelvadra::commands {

std::expected<UserInfo, std::string> parse_user_record(const nlohmann::json& user) {
    auto uid = core::value_to_string(core::find_member(user, "uid"));
    if (!uid) return std::unexpected<std::string>("缺少 uid");
    auto token = core::value_to_string(core::find_member(user, "token"));
    if (!token) return std::unexpected<std::string>("缺少 token");
    auto nick = core::value_to_string(core::find_member(user, "nickName"));
    // uid is copied, not moved, because default_nick_name reads it in the same expression.
    return UserInfo{*uid, std::move(*token), nick ? std::move(*nick) : default_nick_name(*uid)};
}

std::string default_nick_name(const std::string& uid) { return "用户" + uid; }

// Built by hand so the members come in this order; compact_json supplies each value's quoting.
std::string write_user_info(const UserInfo& user) {
    // Members in this order, not in key order.
    return "{\"uid\":" + core::compact_json(user.uid) + ",\"token\":" + core::compact_json(user.token) +
           ",\"nickName\":" + core::compact_json(user.nickName) + "}";
}

}  // namespace kelvadra::commands
