#pragma once
// The account record of a service reply.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/account/user_info.h"

namespace kelvadra::commands {

// Reads "uid", "token" and "nickName" of the reply's "user" value with
// value_to_string: "缺少 uid" / "缺少 token" when one is missing; a missing
// nickName becomes default_nick_name(uid).
std::expected<UserInfo, std::string> parse_user_record(const nlohmann::json& user);

// "用户" followed by the uid.
std::string default_nick_name(const std::string& uid);

}  // namespace kelvadra::commands
