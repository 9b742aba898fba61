#pragma once
// The client of the account web service: endpoint paths and the
// form-encoded POST that answers the reply as JSON.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/form_codec.h"

namespace kelvadra::commands {

inline constexpr std::string_view kUserGetPath = "/content/user_get.php";
inline constexpr std::string_view kUserCreateMailPath = "/content/user_create_mail.php";
inline constexpr std::string_view kUserCreateWechatPath = "/content/user_create_minip_pc.php";

// A service that makes no headway for this long has stalled.
inline constexpr std::chrono::seconds kServiceStallLimit{60};

// POSTs the fields as a form to `url` with a client of its own and answers
// the reply's JSON value, or "请求失败: …", "读取响应失败: …",
// "服务器错误: <status>" or "响应解析失败: …". A stall (see HttpRequest)
// fails the request.
asio::awaitable<std::expected<nlohmann::json, std::string>> post_form_json(
    std::string url, core::FormPairs fields, std::chrono::seconds stall_limit = kServiceStallLimit);

}  // namespace kelvadra::commands
