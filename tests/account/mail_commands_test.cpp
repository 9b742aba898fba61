/*
 * Tests the mail login and user-info refresh commands against a local HTTP server that records
 * each request and returns a set reply. The fixture points the commands at that server and sets
 * the signing text through the environment. Each test then checks what was sent (target, form
 * fields, signature) and how the reply's envelope, user fields, errors and logging become the
 * result.
 */
#include <gtest/gtest.h>

#include "commands/account/account_commands.h"
#include "core/digest.h"
#include "core/form_codec.h"
#include "run_task.h"
#include "scoped_env.h"
#include "test_http_server.h"

namespace kelvadra::commands {
namespace {

using testing::http_reply;
using testing::json_reply;
using testing::run_task;
using testing::ScopedEnv;
using testing::TestHttpServer;

class MailCommands : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("KELVADRA_ACCOUNT_API_BASE", server_.base_url()).set("KELVADRA_REQUEST_SIGNING_TEXT", "Ab3$");
    }
    // Decodes the form body of the index-th recorded request; at throws if fewer requests were
    // made.
    core::FormPairs sent_form(std::size_t index = 0) { return core::parse_form(server_.requests().at(index).body); }

    TestHttpServer server_;
    ScopedEnv env_;
};

TEST_F(MailCommands, LoginSendsMailPasswordAndSignatureAsReceived) {
    // A numeric uid comes back as the string 7, and succ given as the string true is accepted.
    server_.set_reply(json_reply(R"({"succ":"true","user":{"uid":7,"token":"tk","nickName":""}})"));
    auto user = run_task(login_with_mail("me@orvane.test", "  pass word "));
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(user->uid, "7");
    EXPECT_EQ(user->token, "tk");
    EXPECT_EQ(user->nickName, "");  // an empty nickName stays empty
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/content/user_create_mail.php");
    // The password is sent untrimmed, and the secret is the MD5 hex of mail, password and signing
    // text joined with no separator.
    const core::FormPairs expected = {{"mail", "me@orvane.test"},
                                      {"password", "  pass word "},
                                      {"secret", core::md5_hex("me@orvane.test  pass word Ab3$")}};
    EXPECT_EQ(sent_form(), expected);
}

TEST_F(MailCommands, BlankArgumentsSendNothing) {
    // Blank includes U+3000 and, for refresh, U+00A0; each blank case fails before any request is
    // made.
    for (auto [mail, password] : {std::pair{" \u3000", "p"}, {"m", "\t\n"}, {"", ""}}) {
        auto user = run_task(login_with_mail(mail, password));
        ASSERT_FALSE(user);
        EXPECT_EQ(user.error(), "邮箱和密码不能为空");
    }
    for (auto [uid, token] : {std::pair{" ", "t"}, {"u", "\u00A0"}}) {
        auto user = run_task(fetch_user_info(uid, token));
        ASSERT_FALSE(user);
        EXPECT_EQ(user.error(), "uid/token 不能为空");
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(MailCommands, LoginJudgesTheReplyEnvelope) {
    // Success is 1, true or "Success", while 1.0, a missing succ, 0 and a top-level array all fail
    // with the same text; a success with a missing user, uid or token gets its own text.
    struct Case {
        const char* reply;
        std::optional<std::string> error;
    } cases[] = {
        {R"({"succ":1,"user":{"uid":"u","token":"t"}})", std::nullopt},
        {R"({"succ":true,"user":{"uid":"u","token":"t"}})", std::nullopt},
        {R"({"succ":"Success","user":{"uid":"u","token":"t"}})", std::nullopt},
        {R"({"succ":1.0,"user":{"uid":"u","token":"t"}})", "登录失败，请检查邮箱和密码"},
        {R"({"user":{"uid":"u","token":"t"}})", "登录失败，请检查邮箱和密码"},
        {R"({"succ":0,"msg":"x"})", "登录失败，请检查邮箱和密码"},
        {R"([])", "登录失败，请检查邮箱和密码"},
        {R"({"succ":1})", "登录返回缺少 user"},
        {R"({"succ":1,"user":{"token":"t"}})", "缺少 uid"},
        {R"({"succ":1,"user":{"uid":"u"}})", "缺少 token"},
    };
    for (const auto& c : cases) {
        server_.set_reply(json_reply(c.reply));
        auto user = run_task(login_with_mail("m", "p"));
        if (c.error) {
            ASSERT_FALSE(user) << c.reply;
            EXPECT_EQ(user.error(), *c.error) << c.reply;
        } else {
            EXPECT_TRUE(user) << c.reply << ": " << user.error();
        }
    }
}

TEST_F(MailCommands, RefreshKeepsTheRequestedAccount) {
    // The reply names another account, yet the result keeps the requested uid and token and takes
    // only the nickname.
    server_.set_reply(json_reply(R"({"succ":1,"user":{"uid":"other","token":"other-token","nickName":"小明"}})"));
    auto user = run_task(fetch_user_info("u1", "tok"));
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(user->uid, "u1");
    EXPECT_EQ(user->token, "tok");
    EXPECT_EQ(user->nickName, "小明");
    EXPECT_EQ(server_.requests().at(0).target, "/content/user_get.php");
    EXPECT_EQ(sent_form(), (core::FormPairs{{"uid", "u1"}, {"token", "tok"}}));
}

TEST_F(MailCommands, RefreshNickNameDefaults) {
    // A blank nickname falls back to a name built from the requested uid, a missing one to a name
    // built from the reply's uid, and a non-blank one is kept untrimmed.
    struct Case {
        const char* reply;
        const char* nick;
    } cases[] = {
        {R"({"succ":1,"user":{"uid":"r","token":"t","nickName":" \u3000 "}})", "用户u1"},
        {R"({"succ":1,"user":{"uid":"r","token":"t"}})", "用户r"},
        {R"({"succ":1,"user":{"uid":"r","token":"t","nickName":" x "}})", " x "},
    };
    for (const auto& c : cases) {
        server_.set_reply(json_reply(c.reply));
        auto user = run_task(fetch_user_info("u1", "tok"));
        ASSERT_TRUE(user) << c.reply;
        EXPECT_EQ(user->nickName, c.nick) << c.reply;
    }
}

TEST_F(MailCommands, RefreshErrorsAndItsDiagnosticLine) {
    // The error carries the reply re-serialized, with msg now before succ and 2.50 as 2.5, and the
    // stdout line names the uid but never the token or the reply body.
    struct Case {
        const char* reply;
        std::string error;
    } cases[] = {
        {R"({"succ":0,"msg":"x"})", R"(获取用户信息失败: {"msg":"x","succ":0})"},
        {R"([1, 2.50])", "获取用户信息失败: [1,2.5]"},
        {R"({"succ":"1"})", "返回缺少 user"},
        {R"({"succ":"1","user":{"uid":"u"}})", "缺少 token"},
    };
    for (const auto& c : cases) {
        server_.set_reply(json_reply(c.reply));
        ::testing::internal::CaptureStdout();
        auto user = run_task(fetch_user_info("u1", "secret-token"));
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(user) << c.reply;
        EXPECT_EQ(user.error(), c.error) << c.reply;
        EXPECT_NE(out.find("[user_get] uid=u1"), std::string::npos) << out;
        EXPECT_EQ(out.find("secret-token"), std::string::npos) << out;
        EXPECT_EQ(out.find("msg"), std::string::npos) << out;
    }
}

TEST_F(MailCommands, DeeplyNestedRepliesAreParseFaults) {
    // 200,000 nested brackets must end in a parse error for both commands, not a crash; substr
    // keeps the failure message short.
    const std::string levels(200'000, '[');
    server_.set_reply(json_reply("{\"succ\":0,\"msg\":" + levels + std::string(levels.size(), ']') + "}"));
    auto refresh = run_task(fetch_user_info("u", "t"));
    auto login = run_task(login_with_mail("m", "p"));
    ASSERT_FALSE(refresh);
    ASSERT_FALSE(login);
    EXPECT_TRUE(refresh.error().starts_with("响应解析失败: ")) << refresh.error().substr(0, 200);
    EXPECT_TRUE(login.error().starts_with("响应解析失败: ")) << login.error().substr(0, 200);
}

TEST_F(MailCommands, ServiceFailuresPassThroughUnchanged) {
    // A 503 status wins over a body that would otherwise count as success.
    server_.set_reply(http_reply(503, "Service Unavailable", R"({"succ":1,"user":{"uid":"u","token":"t"}})"));
    auto login = run_task(login_with_mail("m", "p"));
    auto refresh = run_task(fetch_user_info("u", "t"));
    ASSERT_FALSE(login);
    ASSERT_FALSE(refresh);
    EXPECT_EQ(login.error(), "服务器错误: 503 Service Unavailable");
    EXPECT_EQ(refresh.error(), "服务器错误: 503 Service Unavailable");
}

TEST_F(MailCommands, PasswordTravelsOnlyInTheBody) {
    server_.set_reply(json_reply(R"({"succ":1,"user":{"uid":"u","token":"t"}})"));
    ::testing::internal::CaptureStdout();
    // The password must not show on stdout, in the request target or in any header value.
    ASSERT_TRUE(run_task(login_with_mail("m@x", "hunter2-secret")));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const auto request = server_.requests().at(0);
    EXPECT_EQ(request.target.find("hunter2"), std::string::npos);
    for (const auto& [name, value] : request.headers) EXPECT_EQ(value.find("hunter2"), std::string::npos) << name;
}

}  // namespace
}  // namespace kelvadra::commands
