/*
 * Tests exchange_wechat_code, which turns a login code, or a missing code plus an error, into a
 * LoginResult delivered through a LoginResultSlot, using the fixture's local account service and
 * fake app. The exchange helper opens a login window, runs one exchange, reads the slot with a
 * one-second limit and confirms that the window was destroyed. Many tests capture stdout to check
 * which diagnostic lines are printed and that the code, the raw body and terminal control
 * characters never appear in them. The last test runs two exchanges at once to show the total time
 * limit.
 */
#include <future>

#include "run_task.h"
#include "wechat_fixture.h"

namespace kelvadra::commands {
namespace {

using namespace std::chrono_literals;
using testing::http_reply;
using testing::json_reply;
using testing::ScriptedReply;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WechatExchange : public testing::WechatFixture {
protected:
    // Runs one exchange with a login window open; answers what reached the
    // slot, and checks that the window was asked to close.
    std::shared_ptr<LoginWindowRef> login_window() { return std::make_shared<LoginWindowRef>(app_); }

    LoginResult exchange(std::optional<std::string> code, std::optional<std::string> error = std::nullopt) {
        // The window is created first because the exchange is expected to close it; its label is
        // the one the login flow gives its window.
        auto window = app_->create_window({.label = "wechat-login", .url = "about:blank", .title = "", .inner_width = 1,
                                           .inner_height = 1, .resizable = true, .on_navigation = nullptr});
        // create returns a pair: first is the sending side handed to the exchange, second is the
        // receiving side read below.
        auto created = LoginResultSlot::create();
        testing::run_task(exchange_wechat_code(login_window(), std::move(code), std::move(error), created.first));
        auto outcome = testing::run_task(created.second.receive_for(1s));
        // The cast relies on the fake app handing out FakeWindow objects; the check fails if no
        // window was made or it was not destroyed within five seconds.
        EXPECT_TRUE(window && static_cast<testing::FakeWindow&>(**window).wait_destroyed(5s));
        // A missing delivery becomes an error text, so the test fails on a comparison instead of
        // reading an empty value.
        if (outcome.status != runtime::WaitStatus::Value) return std::unexpected<std::string>("test: nothing delivered");
        return std::move(*outcome.value);
    }
};

TEST_F(WechatExchange, ReplyRows) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::optional<std::string> error;  // none: success
        std::string prefix = {};           // compare the start only
    } cases[] = {
        {"succ as text", json_reply(R"({"succ":"success","user":{"uid":"1","token":"t"}})"), std::nullopt},
        {"succ true", json_reply(R"({"succ":true,"user":{"uid":"1","token":"t"}})"), std::nullopt},
        {"succ 1", json_reply(R"({"succ":1,"user":{"uid":"1","token":"t"}})"), std::nullopt},
        {"succ missing", json_reply(R"({"user":{"uid":"1","token":"t"}})"), "微信登录失败"},
        {"succ false, message", json_reply(R"({"succ":false,"message":"code been used","msg":"m"})"), "code been used"},
        {"succ 0, empty message", json_reply(R"({"succ":0,"message":""})"), ""},
        {"message null, msg number", json_reply(R"({"succ":0,"message":null,"msg":40029})"), "40029"},
        {"an array", json_reply("[1]"), "微信登录失败"},
        {"no user", json_reply(R"({"succ":1})"), "登录返回缺少 user"},
        {"no token", json_reply(R"({"succ":1,"user":{"uid":"1"}})"), "缺少 token"},
        {"status 500", http_reply(500, "Internal Server Error", "oops"), "服务器错误: 500 Internal Server Error; body=oops"},
        {"not JSON", json_reply("<html>"), "", "响应解析失败: "},
        {"body cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 80\r\n\r\n{\"succ\"", false}, "", "读取响应失败: "},
        {"no reply", {"", false}, "", "请求失败: "},
    };
    // Rows show that succ counts as success when it is "success", true or 1, and that a missing
    // succ fails with the generic text. On failure the message member is used even when it is
    // empty, and msg is used, turned into text, when message is null. A status error appends the
    // body after "; body=", while parse, read and request faults are compared by prefix only.
    for (const auto& c : cases) {
        server_.set_reply(c.reply);
        ::testing::internal::CaptureStdout();
        auto result = exchange("the-code");
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (!c.error) {
            EXPECT_TRUE(result) << c.name << ": " << result.error();
        } else if (!c.prefix.empty()) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_TRUE(result.error().starts_with(c.prefix)) << c.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
        }
        // Whatever the outcome, neither the code nor a body= suffix may reach stdout; the body
        // travels only in the returned error.
        EXPECT_FALSE(contains(out, "the-code")) << c.name << "\n" << out;
        EXPECT_FALSE(contains(out, "body=")) << c.name << "\n" << out;
    }
}

TEST_F(WechatExchange, ParseFaultCarriesTheBodyButTheDiagnosticsDoNot) {
    server_.set_reply(json_reply("not json at all"));
    ::testing::internal::CaptureStdout();
    auto result = exchange("c");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("响应解析失败: ")) << result.error();
    // The parse error carries the raw body after "; body=", while the printed final-result line
    // stops before it.
    EXPECT_TRUE(result.error().ends_with("; body=not json at all")) << result.error();
    EXPECT_TRUE(contains(out, "[wechat] final result: failed, error=响应解析失败: ")) << out;
    EXPECT_FALSE(contains(out, "not json at all")) << out;
}

TEST_F(WechatExchange, TextsFromTheServiceReachTheDiagnosticsWithoutControlCharacters) {
    // Screen clear, bell, a title change by OSC and an 8-bit CSI.
    const std::string hostile = R"(\u001b[2J\u0007\u001b]0;owned\u0007\u009b31m)";
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"uid and nickName", R"({"succ":1,"user":{"uid":")" + hostile + R"(","token":"t","nickName":")" + hostile + R"("}})"},
        {"failure message", R"({"succ":0,"message":")" + hostile + R"("})"},
    };
    for (const auto& c : cases) {
        server_.set_reply(json_reply(c.reply));
        ::testing::internal::CaptureStdout();
        exchange("c");
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(contains(out, "\\u001b]0;owned\\u0007")) << c.name << "\n" << out;
        for (const char* raw : {"\x1b", "\x07", "\u009b"}) EXPECT_FALSE(contains(out, raw)) << c.name << "\n" << out;
    }
}

TEST_F(WechatExchange, CodeIsSentPercentEncodedAndAnEmptyCodeStillCounts) {
    // A space must become %20 rather than +, and the slash and the UTF-8 bytes of the CJK
    // character are percent-encoded; an empty code still sends a request with an empty code
    // parameter.
    ASSERT_TRUE(exchange("a b/中"));
    ASSERT_TRUE(exchange(""));
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/content/user_create_minip_pc.php?code=a%20b%2F%E4%B8%AD");
    EXPECT_EQ(requests[1].target, "/content/user_create_minip_pc.php?code=");
}

TEST_F(WechatExchange, NoCodeMakesNoRequestAndWritesOnlyTheFinalLine) {
    ::testing::internal::CaptureStdout();
    // Without a code, the supplied error is answered unchanged and printed as the only output;
    // with neither code nor error a default failure text is used, and no request is sent in either
    // case.
    EXPECT_EQ(exchange(std::nullopt, "denied").error(), "denied");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[wechat] final result: failed, error=denied\n");
    EXPECT_EQ(exchange(std::nullopt).error(), "微信授权失败或已取消");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WechatExchange, ResultAfterTheLoginEndedIsDiscarded) {
    auto created = LoginResultSlot::create();
    // The slot is answered first, as a cancelled login would do, so the exchange's later result
    // must be dropped and the receiver sees the earlier error.
    created.first->answer_login(std::unexpected<std::string>("用户取消登录"));
    testing::run_task(exchange_wechat_code(login_window(), "c", std::nullopt, created.first));
    auto outcome = testing::run_task(created.second.receive_for(1s));
    ASSERT_EQ(outcome.status, runtime::WaitStatus::Value);
    EXPECT_EQ(outcome.value->error(), "用户取消登录");
    EXPECT_EQ(server_.requests().size(), 1u);  // the task still ran to its end
}

TEST_F(WechatExchange, TwentySecondTotalTimeout) {
    // One service that never sends a head, one that stops mid-body; both
    // exchanges run at once.
    testing::TestHttpServer body_stalls;
    // This service sends a head but stops short of its Content-Length, so this exchange fails in
    // the read phase.
    body_stalls.set_reply({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"succ\":", true});
    server_.set_reply({"", true});
    auto head_slot = LoginResultSlot::create();
    auto body_slot = LoginResultSlot::create();
    const auto start = std::chrono::steady_clock::now();
    // Spawning onto the runtime executor with use_future lets both exchanges run concurrently
    // while this thread waits on their futures.
    auto head_task = asio::co_spawn(runtime::executor(),
                                    exchange_wechat_code(login_window(), "c", std::nullopt, head_slot.first), asio::use_future);
    while (server_.requests().empty()) std::this_thread::sleep_for(10ms);  // settings read
    std::future<void> body_task;
    {
        // The override sends the second exchange to the other server; it is kept until that server
        // has received a request, which shows the base URL has already been read.
        testing::ScopedEnv env;
        env.set("KELVADRA_ACCOUNT_API_BASE", body_stalls.base_url());
        body_task = asio::co_spawn(runtime::executor(), exchange_wechat_code(login_window(), "c", std::nullopt, body_slot.first),
                                   asio::use_future);
        while (body_stalls.requests().empty()) std::this_thread::sleep_for(10ms);  // settings read
    }
    head_task.get();
    body_task.get();
    // At least 19 seconds allows a little slack below the twenty-second total limit while showing
    // that neither exchange gave up early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 19s);
    auto head = testing::run_task(head_slot.second.receive_for(1s));
    auto body = testing::run_task(body_slot.second.receive_for(1s));
    ASSERT_EQ(head.status, runtime::WaitStatus::Value);
    ASSERT_EQ(body.status, runtime::WaitStatus::Value);
    EXPECT_TRUE(head.value->error().starts_with("请求失败: ")) << head.value->error();
    // A silent service ends as a request fault naming a timeout, while a stall in the middle of
    // the body ends as a read fault.
    EXPECT_TRUE(contains(head.value->error(), "timed out")) << head.value->error();
    EXPECT_TRUE(body.value->error().starts_with("读取响应失败: ")) << body.value->error();
}

}  // namespace
}  // namespace kelvadra::commands
