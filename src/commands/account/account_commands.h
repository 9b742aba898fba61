#pragma once
// The account commands: each runs as a task on the runtime and answers a
// value or an error text.

#include <expected>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "commands/account/user_info.h"
#include "shell/window_services.h"

namespace kelvadra::commands {

asio::awaitable<std::expected<UserInfo, std::string>> login_with_mail(std::string mail, std::string password);
asio::awaitable<std::expected<UserInfo, std::string>> fetch_user_info(std::string uid, std::string token);
// Success answers JSON null.
asio::awaitable<std::expected<void, std::string>> open_external_url(std::string url);
asio::awaitable<std::expected<UserInfo, std::string>> start_wechat_login(std::shared_ptr<shell::AppHandle> app);

}  // namespace kelvadra::commands
