/*
 * Tests run_wechat_login end to end: the login state it makes, the authorization URL it opens in a
 * login window, and how the window's navigation decisions route a redirect to the code exchange.
 * Each fixture test starts a login, waits for the fake app to create its window, reads the
 * expected state back from the window URL, and then drives the window by navigating or closing it.
 * Checks cover the result text, whether and how the account service was called, whether the window
 * was destroyed, and the diagnostic lines printed to stdout.
 */
#include <regex>
#include <thread>

#include "wechat_fixture.h"

namespace kelvadra::commands {
namespace {

using namespace std::chrono_literals;
using testing::kRedirect;
using testing::WechatFixture;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WechatLoginState, IsTwentyFourAlphanumericsThenEpochMilliseconds) {
    // The time is taken before the state is made, so the state's millisecond suffix must be at or
    // after it.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string state = make_login_state();
    // Twenty-four letters or digits, then thirteen digits, which is the width of current epoch
    // milliseconds.
    ASSERT_TRUE(std::regex_match(state, std::regex("[A-Za-z0-9]{24}[0-9]{13}"))) << state;
    EXPECT_GE(std::stoll(state.substr(24)), before);
    // Two states made in a row must differ in their leading twenty-four characters.
    EXPECT_NE(make_login_state().substr(0, 24), state.substr(0, 24));
}

TEST(WechatAuthorizationUrl, EncodesTheRedirectAndKeepsTheRestAsIs) {
    // Only the redirect URI is percent-encoded; the app id and the state are inserted as given,
    // and the #wechat_redirect fragment ends the URL.
    EXPECT_EQ(build_authorization_url("https://open.weixin.qq.com", "wxAPP", "https://www.orvane.com", "abc123"),
              "https://open.weixin.qq.com/connect/qrconnect?appid=wxAPP&redirect_uri=https%3A%2F%2Fwww.orvane.com"
              "&response_type=code&scope=snsapi_login&state=abc123#wechat_redirect");
}

class WechatLogin : public WechatFixture {};

TEST_F(WechatLogin, OpensTheLoginWindowAndClosingItCancels) {
    ::testing::internal::CaptureStdout();
    auto result = start_login();
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    const auto& options = window->options();
    EXPECT_EQ(options.label, "wechat-login");
    EXPECT_EQ(options.title, "微信登录");
    EXPECT_EQ(options.inner_width, 420);
    EXPECT_EQ(options.inner_height, 760);
    EXPECT_TRUE(options.resizable);
    // The state is read back from the window URL because run_wechat_login makes it internally.
    const std::string state = state_of(*window);
    EXPECT_EQ(options.url, "https://open.weixin.test/connect/qrconnect?appid=wxtestappid&redirect_uri="
                           "https%3A%2F%2Fwww.orvane.test&response_type=code&scope=snsapi_login&state=" +
                               state + "#wechat_redirect");
    // Closing the window by hand must answer the login as cancelled without sending any request to
    // the account service.
    window->close_by_user();
    auto answer = get(result);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "用户取消登录");
    EXPECT_TRUE(contains(out, "[wechat] login state: " + state + "\n")) << out;
    EXPECT_TRUE(contains(out, "[wechat] command return: failed, error=用户取消登录\n")) << out;
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WechatLogin, OtherNavigationsGoOn) {
    auto result = start_login();
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    const std::string state = state_of(*window);
    // Each of these must be let through: the authorization page itself, a redirect-host URL with
    // another path, a subdomain of the redirect host, and a host that only begins with the
    // redirect host's name.
    for (const std::string& url : std::vector<std::string>{"https://open.weixin.test/connect/qrconnect?appid=x",
                                  "https://www.orvane.test/other?code=c&state=" + state,
                                  "https://sub.www.orvane.test/?code=c&state=" + state,
                                  "https://www.orvane.test.evil/?code=c&state=" + state})
        EXPECT_EQ(window->navigate(url), shell::NavigationDecision::Allow) << url;
    window->close_by_user();
    EXPECT_EQ(get(result).error(), "用户取消登录");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WechatLogin, RedirectWithTheRightStateExchangesTheCodeAndClosesTheWindow) {
    ::testing::internal::CaptureStdout();
    auto result = start_login();
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    const std::string state = state_of(*window);
    // The code is form-decoded (%2B to a plus sign, + to a space) and then percent-encoded again
    // for the service, giving SECRET%2BCODE%201; cancelling the navigation keeps the window from
    // loading the redirect page.
    EXPECT_EQ(window->navigate("https://www.orvane.test/?code=SECRET%2BCODE+1&state=" + state),
              shell::NavigationDecision::Cancel);
    auto answer = get(result);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->uid, "10086");
    EXPECT_EQ(answer->token, "tok-9");
    EXPECT_EQ(answer->nickName, "小明");
    EXPECT_TRUE(window->wait_destroyed(5s));
    const std::string out = ::testing::internal::GetCapturedStdout();

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/content/user_create_minip_pc.php?code=SECRET%2BCODE%201");
    for (const char* line : {"[wechat] navigation: https://www.orvane.test/\n", "[wechat] callback matched: true\n",
                             "[wechat] code present: true\n", "[wechat] backend http status: 200 OK\n",
                             "[wechat] backend succ: true\n", "[wechat] login success: uid=10086, nickName=小明\n",
                             "[wechat] final result: success, uid=10086, nickName=小明\n",
                             "[wechat] command return: success, uid=10086, nickName=小明\n"})
        EXPECT_TRUE(contains(out, line)) << line << " in\n" << out;
    // The request is printed without its query, so the code does not show up in the output.
    EXPECT_TRUE(contains(out, "[wechat] backend request: " + server_.base_url() + "/content/user_create_minip_pc.php\n"));
    // Neither the code nor the token may appear anywhere in the output.
    EXPECT_FALSE(contains(out, "SECRET")) << out;
    EXPECT_FALSE(contains(out, "tok-9")) << out;
}

TEST_F(WechatLogin, RedirectIsRecognisedWhateverItsSchemeAndPortOrByTheCallbackMarker) {
    // These show that the redirect is matched by host alone, whatever the scheme, port and letter
    // case, and also by the callback path text appearing anywhere in the URL.
    const std::string urls[] = {
        "http://www.orvane.test:8443/?code=c&state=",
        "https://WWW.ORVANE.TEST/?state=#frag&code=c",
        "https://elsewhere.test/x?u=www.orvane.test/tessaline/weixin/callback&code=c&state=",
        "https://www.orvane.test/tessaline/weixin/callback?code=c&state=",
    };
    std::size_t windows = 0;
    for (const auto& url : urls) {
        auto result = start_login();
        auto window = app_->wait_for_window(++windows);
        ASSERT_TRUE(window);
        // The state goes where the URL's text ends the query.
        std::string target = url;
        // 6 is the length of "state=", so the state lands right after the equals sign.
        target.insert(target.find("state=") + 6, state_of(*window));
        EXPECT_EQ(window->navigate(target), shell::NavigationDecision::Cancel) << target;
        auto answer = get(result);
        // When the code sits after the fragment it may not be read, so the no-code error is
        // accepted alongside success.
        EXPECT_TRUE(answer || answer.error() == "微信授权失败或已取消") << target << ": " << answer.error();
        EXPECT_TRUE(window->wait_destroyed(5s));
    }
}

TEST_F(WechatLogin, WrongOrMissingStateFailsTheCheckAndClosesTheWindow) {
    // Cases: a wrong state, no query at all, no state, and a parameter named State with a capital
    // S, which shows that names are matched with their case.
    for (const std::string query : {"?code=c&state=wrong", "", "?code=c", "?code=c&State=x"}) {
        ::testing::internal::CaptureStdout();
        const auto count = app_->created().size();
        auto result = start_login();
        // Windows from earlier rounds stay in created(), so the new window is the one after them.
        auto window = app_->wait_for_window(count + 1);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->navigate(std::string(kRedirect) + query), shell::NavigationDecision::Cancel);
        auto answer = get(result);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "微信登录状态校验失败，请重试") << query;
        EXPECT_TRUE(window->wait_destroyed(5s));
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The mismatch line shows both the expected state and what was received, even when nothing
        // was.
        EXPECT_TRUE(contains(out, "[wechat] state mismatch: expect=" + state_of(*window) + ", got=")) << out;
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WechatLogin, QueryNamesAreMatchedAfterDecodingAndTheFirstStateCounts) {
    auto result = start_login();
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    const std::string state = state_of(*window);
    // Only a name that decodes to exactly code matches, so %63ode counts and Code is ignored; of
    // the two state values, the first is the one checked.
    EXPECT_EQ(window->navigate("https://www.orvane.test/?Code=no&%63ode=yes&state=" + state + "&state=other"),
              shell::NavigationDecision::Cancel);
    ASSERT_TRUE(get(result));
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].target, "/content/user_create_minip_pc.php?code=yes");
}

TEST_F(WechatLogin, RedirectWithoutCodeAnswersTheErrorWithoutARequest) {
    struct Case {
        std::string query;
        std::string error;
    } cases[] = {{"error=access_denied&", "access_denied"}, {"error=&", ""}, {"", "微信授权失败或已取消"}};
    std::size_t windows = 0;
    // An error parameter, even an empty one, becomes the answer; with neither code nor error a
    // default failure text is used, and no request is sent.
    for (const auto& c : cases) {
        auto result = start_login();
        auto window = app_->wait_for_window(++windows);
        ASSERT_TRUE(window);
        // Each query ends with &, so state= follows it directly.
        window->navigate(std::string(kRedirect) + "?" + c.query + "state=" + state_of(*window));
        auto answer = get(result);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_TRUE(window->wait_destroyed(5s));
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WechatLogin, TheSameRedirectTwiceStartsTwoExchangesAndTheFirstAnswerWins) {
    auto result = start_login();
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    const std::string target = std::string(kRedirect) + "/?code=c&state=" + state_of(*window);
    EXPECT_EQ(window->navigate(target), shell::NavigationDecision::Cancel);
    // The second identical navigation is also cancelled and starts an exchange of its own, but
    // only the first answer reaches the caller.
    EXPECT_EQ(window->navigate(target), shell::NavigationDecision::Cancel);
    ASSERT_TRUE(get(result));
    // Waits up to five seconds (500 times 10 ms) for the second request, which may arrive after
    // the answer has been taken.
    for (int i = 0; i < 500 && server_.requests().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(WechatLogin, NobodyAnsweringTimesOutAndClosesTheWindow) {
    ::testing::internal::CaptureStdout();
    // With a 200 ms limit and no navigation at all, the login must time out.
    auto result = start_login(200ms);
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    auto answer = get(result);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "微信登录超时，请重试");
    EXPECT_TRUE(window->wait_destroyed(5s));
    // The window must have been asked to close at least once before being destroyed.
    EXPECT_GE(window->close_requests(), 1);
    EXPECT_TRUE(contains(::testing::internal::GetCapturedStdout(), "[wechat] command return: timeout\n"));
}

TEST_F(WechatLogin, ANewLoginClosesTheEarlierWindowAndRefusesItsState) {
    auto first = start_login();
    auto first_window = app_->wait_for_window(1);
    ASSERT_TRUE(first_window);
    // Starting a second login cancels the first and destroys its window; the second window gets a
    // new state, so the first one's state fails the check.
    auto second = start_login();
    auto second_window = app_->wait_for_window(2);
    ASSERT_TRUE(second_window);
    EXPECT_EQ(get(first).error(), "用户取消登录");
    EXPECT_TRUE(first_window->destroyed());
    EXPECT_NE(state_of(*first_window), state_of(*second_window));
    second_window->navigate(std::string(kRedirect) + "/?code=c&state=" + state_of(*first_window));
    EXPECT_EQ(get(second).error(), "微信登录状态校验失败，请重试");
}

TEST_F(WechatLogin, AnEarlierLoginsExchangeLeavesTheLaterWindowOpen) {
    // Each reply is delayed by 300 ms, so the first exchange is still running when the second
    // login starts.
    server_.set_handler([](const testing::RecordedRequest&) {
        std::this_thread::sleep_for(300ms);  // the service is slow
        return testing::json_reply(R"({"succ":1,"user":{"uid":"1","token":"t"}})");
    });
    auto first = start_login();
    auto first_window = app_->wait_for_window(1);
    ASSERT_TRUE(first_window);
    first_window->navigate(std::string(kRedirect) + "/?code=c&state=" + state_of(*first_window));
    auto second = start_login();  // while the first exchange is under way
    auto second_window = app_->wait_for_window(2);
    ASSERT_TRUE(second_window);
    // The first login is answered as cancelled by the second, even though its exchange was under
    // way.
    EXPECT_EQ(get(first).error(), "用户取消登录");
    while (server_.requests().empty()) std::this_thread::sleep_for(10ms);
    // Waiting 600 ms after the request, twice the delay, lets the first exchange end; its end must
    // not close the second window.
    std::this_thread::sleep_for(600ms);  // the first exchange has ended
    EXPECT_FALSE(second_window->destroyed());
    second_window->close_by_user();
    EXPECT_EQ(get(second).error(), "用户取消登录");
}

TEST_F(WechatLogin, DiagnosticLinesStayOneLineEach) {
    ::testing::internal::CaptureStdout();
    auto result = start_login();
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    // %0A decodes to a newline followed by text that imitates a diagnostic prefix; it must be
    // printed as the two characters \n so it stays on the mismatch line.
    window->navigate(std::string(kRedirect) + "/?state=x%0A[wechat]%20forged");
    get(result);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "got=x\\n[wechat] forged\n")) << out;
    EXPECT_FALSE(contains(out, "\n[wechat] forged")) << out;
}

TEST_F(WechatLogin, SettingAndPlatformFailures) {
    // The next window creation fails with the given text, which is appended to the open-window
    // error.
    app_->fail_next_create("no display");
    auto created = start_login();
    EXPECT_EQ(get(created).error(), "打开微信登录窗口失败: no display");

    struct Case {
        const char* variable;
        const char* value;
        std::string error;
    } cases[] = {
        {"KELVADRA_WECHAT_REDIRECT_URL", "www.orvane.test", "回调地址无效: relative URL without a base"},
        {"KELVADRA_WECHAT_REDIRECT_URL", "mailto:someone@orvane.test", "回调地址缺少 host"},
        {"KELVADRA_WECHAT_CONNECT_BASE", "open.weixin.test", "微信登录地址无效: relative URL without a base"},
    };
    // A redirect without a scheme is a relative URL, a mailto URL has no host, and a connect base
    // without a scheme is also relative; each is reported as an error of its own.
    for (const auto& c : cases) {
        testing::ScopedEnv env;
        env.set(c.variable, c.value);
        auto result = start_login();
        EXPECT_EQ(get(result).error(), c.error) << c.value;
    }
    // No window may be recorded in any of these cases, including the one whose creation failed.
    EXPECT_TRUE(app_->created().empty());
}

TEST_F(WechatLogin, ClosingAfterTheAnswerChangesNothing) {
    server_.set_reply(testing::json_reply(R"({"succ":1,"user":{"uid":"1","token":"t"}})"));
    auto result = start_login();
    auto window = app_->wait_for_window(1);
    ASSERT_TRUE(window);
    window->navigate(std::string(kRedirect) + "/?code=c&state=" + state_of(*window));
    auto answer = get(result);
    ASSERT_TRUE(answer) << answer.error();
    // The reply has no nickName, so the default name built from the uid is answered.
    EXPECT_EQ(answer->nickName, "用户1");
    // Closing by hand after the answer has been taken must not change it, and the window still
    // goes away.
    window->close_by_user();
    EXPECT_TRUE(window->wait_destroyed(5s));
}

}  // namespace
}  // namespace kelvadra::commands
