// The exchange of WeChat's authorization code for the account record.

#include "commands/account/account_settings.h"
#include "commands/account/service_client.h"
#include "commands/account/user_record.h"
#include "commands/account/wechat_login.h"
#include "core/diagnostics.h"
#include "core/json_text.h"
#include "core/json_values.h"
#include "core/unicode_text.h"
#include "runtime/http_client.h"

namespace kelvadra::commands {
namespace {

// Answers the login result for one redirect: without a code, the redirect's error text or a
// default cancel text; otherwise a GET of the WeChat endpoint with the code, limited by
// kWechatExchangeTimeout, whose reply is judged by status, JSON and "succ" in that order.
asio::awaitable<LoginResult> exchange_result(std::optional<std::string> code, std::optional<std::string> error) {
    if (!code) co_return std::unexpected(error ? *error : std::string("微信授权失败或已取消"));

    const std::string endpoint = account_settings().account_api_base + std::string(kUserCreateWechatPath);
    // Only the endpoint is logged; the code in the query stays out of the output.
    core::write_diagnostic("[wechat] backend request: " + endpoint);

    // A named request: GCC 12 destroys aggregate temporaries inside a
    // co_await expression twice.
    runtime::HttpRequest request{
        .method = "GET",
        .url = endpoint + "?code=" + core::percent_encode_unreserved(*code),
        .headers = {},
        .body = std::nullopt,
        .total_timeout = kWechatExchangeTimeout,
    };
    // The code was percent-encoded above, so characters such as & or = in it cannot split the
    // query.
    auto response = co_await runtime::perform_http(std::move(request));
    if (!response) {
        const auto& failure = response.error();
        // Each failure kind gets its own prefix, telling a client that failed to start apart from
        // a failed request or an unread body.
        switch (failure.kind) {
        case runtime::HttpFailure::ClientSetup: co_return std::unexpected<std::string>("创建网络客户端失败: " + failure.message);
        case runtime::HttpFailure::Request: co_return std::unexpected<std::string>("请求失败: " + failure.message);
        case runtime::HttpFailure::Body: co_return std::unexpected<std::string>("读取响应失败: " + failure.message);
        }
    }

    const std::string status = runtime::status_line(response->status);
    const std::string body = core::decode_utf8_lossy(response->body);
    core::write_diagnostic("[wechat] backend http status: " + status);
    // Unlike post_form_json, the error keeps the body after "; body=", as in "服务器错误: <status>;
    // body=…"; without_reply_body strips it again for the log.
    if (response->status < 200 || response->status > 299)
        co_return std::unexpected<std::string>("服务器错误: " + status + "; body=" + body);

    auto reply = core::parse_json_text(body);
    if (!reply) co_return std::unexpected<std::string>("响应解析失败: " + reply.error() + "; body=" + body);

    const bool succ = core::value_is_truthy(core::find_member(*reply, "succ"));
    core::write_diagnostic(std::string("[wechat] backend succ: ") + (succ ? "true" : "false"));
    if (succ) {
        const auto* user = core::find_member(*reply, "user");
        if (!user) co_return std::unexpected<std::string>("登录返回缺少 user");
        auto record = parse_user_record(*user);
        // Success is logged only when the record parses; a parse error is answered as it is.
        if (record)
            core::write_diagnostic("[wechat] login success: uid=" + record->uid + ", nickName=" + record->nickName);
        co_return record;
    }
    // The failure text is "message", else "msg", else a fixed default.
    auto message = core::value_to_string(core::find_member(*reply, "message"));
    if (!message) message = core::value_to_string(core::find_member(*reply, "msg"));
    const std::string failure = message ? *message : std::string("微信登录失败");
    core::write_diagnostic("[wechat] login failed: " + failure);
    co_return std::unexpected(failure);
}

}  // namespace

// Runs detached from the navigation hook: it answers the slot, then closes this login's window
// through the LoginWindowRef, never a later login's window under the same label.
asio::awaitable<void> exchange_wechat_code(std::shared_ptr<LoginWindowRef> window, std::optional<std::string> code,
                                           std::optional<std::string> error, std::shared_ptr<LoginResultSlot> slot) {
    LoginResult result = co_await exchange_result(std::move(code), std::move(error));
    if (result)
        core::write_diagnostic("[wechat] final result: success, uid=" + result->uid + ", nickName=" + result->nickName);
    else
        core::write_diagnostic("[wechat] final result: failed, error=" +
                               std::string(core::without_reply_body(result.error())));
    // Answering before closing matters: the window's Destroyed event answers "用户取消登录", and the
    // slot keeps only the first answer, so closing first could replace a real result with a
    // cancel.
    slot->answer_login(std::move(result));
    window->request_close();
}

}  // namespace kelvadra::commands
