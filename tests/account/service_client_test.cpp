/*
 * Drives post_form_json against a local scripted HTTP server and checks both what goes over the
 * wire and how each kind of reply turns into a result or an error text. Each test sets one
 * scripted reply on a TestHttpServer, runs the request coroutine to its end with run_task, and
 * then inspects the returned expected value and the requests the server recorded. Error texts are
 * checked by their fixed prefix, which separates request, read and parse faults, or by the whole
 * text when a status error is expected.
 */
#include <gtest/gtest.h>

#include "commands/account/service_client.h"
#include "run_task.h"
#include "test_http_server.h"

namespace kelvadra::commands {
namespace {

using testing::http_reply;
using testing::json_reply;
using testing::run_task;
using testing::ScriptedReply;
using testing::TestHttpServer;

TEST(PostFormJson, SendsTheFieldsAsAFormAndAnswersAnyJsonValue) {
    TestHttpServer server;
    server.set_reply(json_reply(" [] "));
    // The values exercise form encoding: the space in "1 2" must become + and the & in "a&b" must
    // become %26, otherwise the server would split the token into a third field.
    auto reply = run_task(post_form_json(server.base_url() + "/content/user_get.php", {{"uid", "1 2"}, {"token", "a&b"}}));
    ASSERT_TRUE(reply) << reply.error();
    // The body " [] " has whitespace around it and is a bare array, so any JSON value, not only an
    // object, is accepted as a reply.
    EXPECT_TRUE(reply->is_array());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/content/user_get.php");
    EXPECT_EQ(requests[0].body, "uid=1+2&token=a%26b");
    EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
}

TEST(PostFormJson, InvalidUtf8BecomesReplacementCharacters) {
    TestHttpServer server;
    // The literal is split after \xFE so that the b is not read as part of the hex escape; each of
    // the two invalid bytes becomes its own U+FFFD.
    server.set_reply(json_reply("{\"msg\":\"a\xFF\xFE" "b\"}"));
    auto reply = run_task(post_form_json(server.base_url() + "/x", {}));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["msg"], "a\uFFFD\uFFFDb");
}

TEST(PostFormJson, ErrorRows) {
    TestHttpServer server;
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string prefix;
        std::string exact;  // when set, the whole text
    } cases[] = {
        {"empty body", json_reply(""), "响应解析失败: ", ""},
        {"not JSON", json_reply("<html>oops</html>"), "响应解析失败: ", ""},
        {"trailing text", json_reply("{} {}"), "响应解析失败: ", ""},
        {"500 with a JSON body", http_reply(500, "Internal Server Error", "{\"succ\":1}"), "", "服务器错误: 500 Internal Server Error"},
        {"503", http_reply(503, "Busy", "down"), "", "服务器错误: 503 Service Unavailable"},
        {"unknown status", http_reply(599, "Odd", "{}"), "", "服务器错误: 599 <unknown status code>"},
        {"redirect", http_reply(302, "Found", ""), "", "服务器错误: 302 Found"},
        {"body cut short", {"HTTP/1.1 500 Oops\r\nContent-Length: 50\r\n\r\n{\"succ\":", false}, "读取响应失败: ", ""},
        {"no reply at all", {"", false}, "请求失败: ", ""},
    };
    // Rows show that a status error wins over the body, so a 500 carrying valid JSON still fails,
    // and that the reason phrase comes from the status code rather than from the server's text:
    // 503 sent as Busy is reported as Service Unavailable, and 599 has no known phrase. A body
    // shorter than its Content-Length is a read fault, and a connection that sends nothing is a
    // request fault.
    for (const auto& c : cases) {
        server.set_reply(c.reply);
        auto reply = run_task(post_form_json(server.base_url() + "/content/user_get.php", {{"uid", "u"}}));
        ASSERT_FALSE(reply) << c.name;
        if (!c.exact.empty()) {
            EXPECT_EQ(reply.error(), c.exact) << c.name;
        } else {
            EXPECT_TRUE(reply.error().starts_with(c.prefix)) << c.name << ": " << reply.error();
            // The length check makes sure some detail follows the prefix instead of the prefix
            // standing alone.
            EXPECT_GT(reply.error().size(), c.prefix.size()) << c.name;
        }
    }
}

TEST(PostFormJson, HostileRepliesAreFaultsOfTheirKind) {
    using namespace std::string_literals;
    using namespace std::chrono_literals;
    TestHttpServer server;
    // 200,000 opening and 200,000 closing brackets make a body of about 400 KB that must come back
    // as a parse fault, not as a success or a crash.
    const std::string deep = "{\"succ\":0,\"msg\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}";
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string prefix;
    } cases[] = {
        {"nesting 200,000 deep", json_reply(deep), "响应解析失败: "},
        {"NUL and junk after the value", json_reply("{\"succ\":1}\0<junk>"s), "响应解析失败: "},
        {"byte order mark", json_reply("\xEF\xBB\xBF{\"succ\":1}"), "响应解析失败: "},
        {"endless body", {"HTTP/1.1 200 OK\r\n\r\n{\"succ\":1}", false, 64u << 20}, "读取响应失败: "},
        {"endless body with an error status", {"HTTP/1.1 500 Oops\r\n\r\n", false, 64u << 20}, "读取响应失败: "},
        {"never answers", {"", true}, "请求失败: "},
    };
    for (const auto& c : cases) {
        server.set_reply(c.reply);
        // The third argument is a one-second stall limit, so the case that never answers fails
        // within about a second instead of after the default minute.
        auto reply = run_task(post_form_json(server.base_url() + "/content/user_get.php", {{"uid", "u"}}, 1s));
        ASSERT_FALSE(reply) << c.name;
        EXPECT_TRUE(reply.error().starts_with(c.prefix)) << c.name << ": " << reply.error().substr(0, 200);
        // Error texts must stay under 1000 characters, so neither the deep body nor any other
        // large reply may be echoed in full.
        EXPECT_LT(reply.error().size(), 1000u) << c.name;
    }
}

TEST(PostFormJson, ParseFaultNamesLineAndColumn) {
    TestHttpServer server;
    server.set_reply(json_reply(""));
    auto reply = run_task(post_form_json(server.base_url() + "/x", {}));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().ends_with(" at line 1 column 1")) << reply.error();
}

TEST(PostFormJson, NoServerIsARequestFailureNamingTheUrl) {
    std::string url;
    {
        // The server is destroyed when this block ends, so the URL points at a port where nobody
        // is listening any more.
        TestHttpServer gone;
        url = gone.base_url() + "/content/user_get.php";
    }
    auto reply = run_task(post_form_json(url, {}));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("请求失败: ")) << reply.error();
    // The failure text must include the full URL that was requested.
    EXPECT_NE(reply.error().find(url), std::string::npos) << reply.error();
}

// The built-in stall limit, as every account request but the WeChat code
// exchange uses it: a service that never answers fails the request after a
// minute, not sooner and not much later.
TEST(PostFormJson, TheDefaultStallLimitIsAMinute) {
    using namespace std::chrono_literals;
    TestHttpServer server;
    server.set_reply({"", true});
    // steady_clock is used so that a wall-clock change during the wait cannot distort the measured
    // time.
    const auto start = std::chrono::steady_clock::now();
    auto reply = run_task(post_form_json(server.base_url() + "/content/user_get.php", {{"uid", "u"}}));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("请求失败: ")) << reply.error();
    // The range from 59 to 75 seconds allows for scheduling slack around the sixty-second limit
    // while still rejecting a limit that is much shorter or much longer.
    EXPECT_GE(waited, 59s);
    EXPECT_LT(waited, 75s);
}

}  // namespace
}  // namespace kelvadra::commands
