// The mail login and the account refresh.

#include "commands/account/account_commands.h"
#include "commands/account/account_settings.h"
#include "commands/account/service_client.h"
#include "commands/account/user_record.h"
#include "core/diagnostics.h"
#include "core/digest.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "core/unicode_text.h"

namespace kelvadra::commands {

// Rejects a blank mail or password, signs the request with the MD5 hex of mail, password and
// signing text joined without separators, and posts the three fields to the account service;
// failures of the post pass through unchanged.
asio::awaitable<std::expected<UserInfo, std::string>> login_with_mail(std::string mail, std::string password) {
    if (core::is_blank(mail) || core::is_blank(password)) co_return std::unexpected<std::string>("邮箱和密码不能为空");
    const auto settings = account_settings();
    // Arguments go out as received: the password's blanks are part of it.
    const std::string secret = core::md5_hex(mail + password + settings.request_signing_text);
    core::FormPairs fields;
    fields.emplace_back("mail", mail);
    fields.emplace_back("password", password);
    fields.emplace_back("secret", secret);
    std::string url = settings.account_api_base + std::string(kUserCreateMailPath);
    auto reply = co_await post_form_json(std::move(url), std::move(fields));
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    // Unless "succ" is truthy the reply counts as a failed login, whatever else it holds.
    if (!core::value_is_truthy(core::find_member(*reply, "succ")))
        co_return std::unexpected<std::string>("登录失败，请检查邮箱和密码");
    const auto* user = core::find_member(*reply, "user");
    if (!user) co_return std::unexpected<std::string>("登录返回缺少 user");
    // Errors of parse_user_record, such as a missing uid or token, become the command's error.
    co_return parse_user_record(*user);
}

// Posts uid and token, logs the uid with the outcome, and on failure answers the whole reply as
// compact JSON, showing what the service said.
asio::awaitable<std::expected<UserInfo, std::string>> fetch_user_info(std::string uid, std::string token) {
    if (core::is_blank(uid) || core::is_blank(token)) co_return std::unexpected<std::string>("uid/token 不能为空");
    const auto settings = account_settings();
    core::FormPairs fields;
    fields.emplace_back("uid", uid);
    fields.emplace_back("token", token);
    std::string url = settings.account_api_base + std::string(kUserGetPath);
    auto reply = co_await post_form_json(std::move(url), std::move(fields));
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    const bool succ = core::value_is_truthy(core::find_member(*reply, "succ"));
    core::write_diagnostic("[user_get] uid=" + uid + ", succ=" + (succ ? "true" : "false"));
    if (!succ) co_return std::unexpected<std::string>("获取用户信息失败: " + core::compact_json(*reply));
    const auto* user = core::find_member(*reply, "user");
    if (!user) co_return std::unexpected<std::string>("返回缺少 user");
    auto record = parse_user_record(*user);
    if (!record) co_return record;
    // The account stays the one that was asked for, whatever the reply says.
    record->uid = std::move(uid);
    record->token = std::move(token);
    // parse_user_record only fills a missing nickName; this also covers one present but blank, and
    // runs after uid is replaced, so a request for uid 42 gives "用户42".
    if (core::is_blank(record->nickName)) record->nickName = default_nick_name(record->uid);
    co_return record;
}

}  // namespace kelvadra::commands
