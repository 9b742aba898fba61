#pragma once
// The WeChat QR-code login: the login state, the authorization URL, the
// login window's hooks and the code exchange. start_wechat_login (in
// account_commands.h) ties them together.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "commands/account/login_result_slot.h"
#include "commands/account/login_window_ref.h"
#include "core/url.h"
#include "shell/window_services.h"

namespace kelvadra::commands {

inline constexpr const char* kWechatWindowLabel = "wechat-login";
inline constexpr std::chrono::seconds kWechatLoginLimit{300};
inline constexpr std::chrono::seconds kWechatExchangeTimeout{20};

// 24 letters and digits from the CSPRNG, then epoch milliseconds.
std::string make_login_state();

// The QR-connect page URL for this state, with the fragment
// "#wechat_redirect".
std::string build_authorization_url(const std::string& connect_base, const std::string& app_id,
                                     const std::string& redirect_url, const std::string& state);

// What the navigation hook of one login window holds.
struct WechatNavigationContext {
    std::shared_ptr<LoginWindowRef> window;  // the application handle, and this login's window
    std::string expected_host;
    std::string expected_path;
    std::string expected_state;
    std::string callback_marker;  // expected_host + "/tessaline/weixin/callback"
    std::shared_ptr<LoginResultSlot> slot;
};

// True lets the navigation go on; false cancels it (the redirect).
bool on_wechat_navigation(const WechatNavigationContext& context, const core::Url& url);
// The window's hook: the destroyed event ends the login as cancelled.
void on_wechat_window_event(LoginResultSlot& slot, const shell::WindowEvent& event);

// Exchanges the code at the account service, answers the slot and closes
// the login window. Never fails: every failure is the login's answer.
asio::awaitable<void> exchange_wechat_code(std::shared_ptr<LoginWindowRef> window, std::optional<std::string> code,
                                           std::optional<std::string> error, std::shared_ptr<LoginResultSlot> slot);

// start_wechat_login with the wait limited to `limit`.
asio::awaitable<std::expected<UserInfo, std::string>> run_wechat_login(std::shared_ptr<shell::AppHandle> app,
                                                                       std::chrono::steady_clock::duration limit);

}  // namespace kelvadra::commands
