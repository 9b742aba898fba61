#pragma once

#include <string>

namespace kelvadra::commands {

// The signed-in account as the page receives it.
struct UserInfo {
    std::string uid;
    std::string token;
    std::string nickName;
};

// {"uid":…,"token":…,"nickName":…}, compact, in this order.
std::string write_user_info(const UserInfo& user);

}  // namespace kelvadra::commands
