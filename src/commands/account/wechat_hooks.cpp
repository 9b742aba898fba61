// The login window's hooks: recognising WeChat's redirect, and the window
// going away.

#include "commands/account/wechat_login.h"
#include "core/diagnostics.h"
#include "core/form_codec.h"
#include "runtime/task_runtime.h"

namespace kelvadra::commands {

// Answers true for a navigation that is not WeChat's redirect, false once the redirect has been
// handled, whether it starts the exchange or fails the login.
bool on_wechat_navigation(const WechatNavigationContext& context, const core::Url& url) {
    // The query may carry the authorization code: it never reaches the output.
    core::write_diagnostic("[wechat] navigation: " + url.serialize_without_query());

    // Either the exact host and path, or the callback marker anywhere in the full URL, query
    // included.
    const bool is_redirect = (url.host && *url.host == context.expected_host && url.path == context.expected_path) ||
                             url.serialize().find(context.callback_marker) != std::string::npos;
    core::write_diagnostic(std::string("[wechat] callback matched: ") + (is_redirect ? "true" : "false"));
    if (!is_redirect) return true;

    // A URL without a query reads as an empty form; for each key only its first value counts.
    const auto pairs = core::parse_form(url.query.value_or(""));
    auto code = core::first_value(pairs, "code");
    core::write_diagnostic(std::string("[wechat] code present: ") + (code ? "true" : "false"));
    const std::string received_state = core::first_value(pairs, "state").value_or("");

    // A matching state hands code and error to a detached exchange; the hook does not wait for it.
    if (received_state == context.expected_state) {
        runtime::spawn_detached(exchange_wechat_code(context.window, std::move(code), core::first_value(pairs, "error"),
                                                     context.slot));
        return false;
    }
    core::write_diagnostic("[wechat] state mismatch: expect=" + context.expected_state + ", got=" + received_state);
    // A mismatch fails the login at once and closes this login's window.
    context.slot->answer_login(std::unexpected<std::string>("微信登录状态校验失败，请重试"));
    context.window->request_close();
    return false;
}

void on_wechat_window_event(LoginResultSlot& slot, const shell::WindowEvent& event) {
    // A real answer given before the window goes makes this one a no-op, since the slot keeps only
    // the first.
    if (event.kind == shell::WindowEventKind::Destroyed) slot.answer_login(std::unexpected<std::string>("用户取消登录"));
}

}  // namespace kelvadra::commands
