/*
 * Provides a gtest fixture whose SetUp points the account API base, redirect URL, app id and
 * connect base at local test values through environment variables, and scripts a successful login
 * reply on the local server. Tests start a login coroutine with start_login, take the window the
 * fake app opened, recover the expected state with state_of, and collect the answer with get.
 */
#pragma once
// A WeChat login against a fake window service and a local account service.

#include <future>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include "commands/account/wechat_login.h"
#include "core/form_codec.h"
#include "core/url.h"
#include "fake_app.h"
#include "runtime/task_runtime.h"
#include "scoped_env.h"
#include "test_http_server.h"

namespace kelvadra::testing {

inline constexpr const char* kRedirect = "https://www.orvane.test";

class WechatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("KELVADRA_ACCOUNT_API_BASE", server_.base_url())
            .set("KELVADRA_WECHAT_REDIRECT_URL", kRedirect)
            .set("KELVADRA_WECHAT_APP_ID", "wxtestappid")
            .set("KELVADRA_WECHAT_CONNECT_BASE", "https://open.weixin.test");
        // Every test starts with a success reply for uid 10086 that carries a nickName; tests that
        // need another reply replace it.
        server_.set_reply(json_reply(R"({"succ":1,"user":{"uid":"10086","token":"tok-9","nickName":"小明"}})"));
    }

    std::future<commands::LoginResult> start_login(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return asio::co_spawn(runtime::executor(), commands::run_wechat_login(app_, limit), asio::use_future);
    }

    // The state is the first state value in the window URL's query; a missing query or parameter
    // gives an empty string.
    static std::string state_of(const FakeWindow& window) {
        auto url = core::parse_url(window.options().url);
        return core::first_value(core::parse_form(url->query.value_or("")), "state").value_or("");
    }

    static commands::LoginResult get(std::future<commands::LoginResult>& result) {
        // The 30-second wait keeps a stuck login from hanging the test run; in that case a
        // test-only error is returned instead.
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return std::unexpected<std::string>("test: no answer in time");
        return result.get();
    }

    TestHttpServer server_;
    ScopedEnv env_;
    std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
};

}  // namespace kelvadra::testing
