/*
 * Runs one WeChat QR-code login in a remote window and waits for its answer. run_wechat_login
 * closes any earlier login window, makes a fresh state, builds the authorization URL and checks
 * the configured redirect URL. It then opens a window whose navigation hook, built by
 * navigation_hook around a WechatNavigationContext, allows or cancels each navigation. The hook's
 * context and the window's event hook share one LoginResultSlot and one LoginWindowRef with the
 * coroutine. The coroutine waits on the slot's receiving end up to the limit and turns a value, a
 * closed channel or a timeout into its result.
 */
#include "commands/account/wechat_login.h"

#include <chrono>

#include "commands/account/account_commands.h"
#include "commands/account/account_settings.h"
#include "core/diagnostics.h"
#include "core/digest.h"
#include "core/form_codec.h"

namespace kelvadra::commands {
namespace {

// Milliseconds since the Unix epoch as decimal text; a clock set before the epoch yields "0"
// rather than a negative number.
std::string epoch_milliseconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return std::to_string(ms < 0 ? 0 : ms);
}

// The lambda owns the moved-in context for the window's lifetime. A target that does not parse is
// allowed and logged only up to its first '?' or '#', so no query or fragment reaches the log; a
// parsed URL goes to on_wechat_navigation, whose true means Allow and false means Cancel.
shell::NavigationHook navigation_hook(WechatNavigationContext context) {
    return [context = std::move(context)](const std::string& target) {
        auto url = core::parse_url(target);
        if (!url) {
            core::write_diagnostic("[wechat] navigation: " + target.substr(0, target.find_first_of("?#")));
            core::write_diagnostic("[wechat] callback matched: false");
            return shell::NavigationDecision::Allow;
        }
        return on_wechat_navigation(context, *url) ? shell::NavigationDecision::Allow
                                                   : shell::NavigationDecision::Cancel;
    };
}

}  // namespace

// The random part comes first and the time follows, so a 13-digit millisecond count gives a
// 37-character state.
std::string make_login_state() { return core::random_alphanumeric(24) + epoch_milliseconds(); }

std::string build_authorization_url(const std::string& connect_base, const std::string& app_id,
                                    const std::string& redirect_url, const std::string& state) {
    // Only the redirect URL and the state are percent-encoded; connect_base and app_id are joined
    // unchanged, and response_type and scope are fixed.
    return connect_base + "/connect/qrconnect?appid=" + app_id +
           "&redirect_uri=" + core::percent_encode_unreserved(redirect_url) +
           "&response_type=code&scope=snsapi_login&state=" + core::percent_encode_unreserved(state) +
           "#wechat_redirect";
}

asio::awaitable<std::expected<UserInfo, std::string>> run_wechat_login(std::shared_ptr<shell::AppHandle> app,
                                                                       std::chrono::steady_clock::duration limit) {
    // An earlier login window goes first; its hook cancels that login.
    if (auto earlier = app->find_window(kWechatWindowLabel)) earlier->request_close();

    // The same state goes into the authorization URL and into the hook's context as
    // expected_state.
    const std::string state = make_login_state();
    core::write_diagnostic("[wechat] login state: " + state);
    const auto settings = account_settings();
    const std::string authorization_url = build_authorization_url(
        settings.wechat_connect_base, settings.wechat_app_id, settings.wechat_redirect_url, state);

    // The redirect URL must parse and have a non-empty host, because expected_host and
    // callback_marker are built from it; both checks return before any window is opened.
    auto redirect = core::parse_url(settings.wechat_redirect_url);
    if (!redirect) co_return std::unexpected<std::string>("回调地址无效: " + redirect.error());
    if (!redirect->host || redirect->host->empty()) co_return std::unexpected<std::string>("回调地址缺少 host");

    // No structured bindings here: GCC 12 mishandles them in coroutines.
    auto created = LoginResultSlot::create();
    // Only the first member is kept as the shared slot; created.second stays the receiving end
    // awaited below.
    auto slot = std::move(created.first);

    // The authorization URL is parsed only as a check; the parsed value is dropped.
    if (auto parsed = core::parse_url(authorization_url); !parsed)
        co_return std::unexpected<std::string>("微信登录地址无效: " + parsed.error());

    // The window reference exists before the window, so the context can hold it; it is filled at
    // set() once creation succeeds.
    auto login_window = std::make_shared<LoginWindowRef>(app);
    WechatNavigationContext context{
        .window = login_window,
        .expected_host = *redirect->host,
        .expected_path = redirect->path,
        .expected_state = state,
        .callback_marker = *redirect->host + "/tessaline/weixin/callback",
        .slot = slot,
    };
    shell::RemoteWindowOptions options{
        .label = kWechatWindowLabel,
        .url = authorization_url,
        .title = "微信登录",
        .inner_width = 420,
        .inner_height = 760,
        .resizable = true,
        .on_navigation = navigation_hook(std::move(context)),
    };
    // If creation fails the reference stays empty and the error text is returned.
    auto window = app->create_window(std::move(options));
    if (!window) co_return std::unexpected("打开微信登录窗口失败: " + window.error());
    login_window->set(*window);
    (*window)->set_event_hook([slot, login_window](const shell::WindowEvent& event) {
        on_wechat_window_event(*slot, event);
        if (event.kind == shell::WindowEventKind::Destroyed) login_window->forget();
    });

    // Suspends until the slot is answered, its channel closes, or `limit` passes.
    auto outcome = co_await created.second.receive_for(limit);
    {
        // The receiving end goes first: anything answered from now on is
        // dropped.
        auto released = std::move(created.second);
    }
    switch (outcome.status) {
    case runtime::WaitStatus::Value: {
        // The login's own answer, success or failure, is returned unchanged; a failure is logged
        // without its reply body.
        auto result = std::move(*outcome.value);
        if (result)
            core::write_diagnostic("[wechat] command return: success, uid=" + result->uid +
                                   ", nickName=" + result->nickName);
        else
            core::write_diagnostic("[wechat] command return: failed, error=" +
                                   std::string(core::without_reply_body(result.error())));
        co_return result;
    }
    case runtime::WaitStatus::Closed:
        core::write_diagnostic("[wechat] command return: interrupted, channel closed");
        co_return std::unexpected<std::string>("微信登录流程中断：登录窗口已关闭");
    // On timeout the login window is asked to close before the timeout error returns.
    case runtime::WaitStatus::TimedOut:
        core::write_diagnostic("[wechat] command return: timeout");
        login_window->request_close();
        co_return std::unexpected<std::string>("微信登录超时，请重试");
    }
    // Reached only if the status holds a value outside the three cases; it answers like a closed
    // channel.
    co_return std::unexpected<std::string>("微信登录流程中断：登录窗口已关闭");
}

// Uses the fixed limit of 300 seconds.
asio::awaitable<std::expected<UserInfo, std::string>> start_wechat_login(std::shared_ptr<shell::AppHandle> app) {
    return run_wechat_login(std::move(app), kWechatLoginLimit);
}

}  // namespace kelvadra::commands
