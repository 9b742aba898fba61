// The commands against the Node fake account service that the end-to-end
// tests use: the two sides must agree (signature, fields, replies).

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/account/account_commands.h"
#include "commands/account/wechat_login.h"
#include "fake_app.h"
#include "run_task.h"
#include "scoped_env.h"

// The current process environment, passed on to the spawned service.
extern char** environ;

namespace kelvadra::commands {
namespace {

// `node serve.mjs account-service`, stopped by closing its standard input.
class NodeFakeService {
public:
    NodeFakeService() {
        int in[2], out[2];
        // If a pipe cannot be made, the service stays unstarted with an empty URL, and the test's
        // first assertion reports it.
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the read end of one pipe becomes standard input and the write end of the
        // other becomes standard output.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child also closes the parent's ends, so closing stdin_ in the parent gives the child
        // end of file.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string script = KELVADRA_FAKES_DIR "/serve.mjs";
        char* argv[] = {const_cast<char*>("node"), script.data(), const_cast<char*>("account-service"), nullptr};
        // posix_spawnp looks node up on PATH; a failed spawn leaves pid_ at 0, so the destructor
        // does not wait.
        if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        if (FILE* reader = fdopen(out[0], "r")) {
            char line[256] = {};
            // The service's first output line is its base URL, and strcspn cuts it at the newline.
            if (fgets(line, sizeof line, reader)) url_ = std::string(line, strcspn(line, "\n"));
            fclose(reader);
        }
    }
    ~NodeFakeService() {
        if (stdin_ >= 0) close(stdin_);
        // Closing standard input stops the service, and waitpid reaps it before the test ends.
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    std::string url_;
};

TEST(NodeFakeAccountService, MailLoginRefreshAndCodeExchange) {
    NodeFakeService service;
    ASSERT_TRUE(service.url().starts_with("http://127.0.0.1:")) << service.url();
    testing::ScopedEnv env;
    // Points the account commands at this service.
    env.set("KELVADRA_ACCOUNT_API_BASE", service.url());

    auto user = testing::run_task(login_with_mail("tester@orvane.test", "Passw0rd!"));
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(user->uid, "10086");
    EXPECT_EQ(user->nickName, "测试用户");
    EXPECT_EQ(testing::run_task(login_with_mail("tester@orvane.test", "wrong")).error(), "登录失败，请检查邮箱和密码");

    auto refreshed = testing::run_task(fetch_user_info(user->uid, user->token));
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(refreshed->nickName, "测试用户");

    auto created = LoginResultSlot::create();
    auto app = std::make_shared<testing::FakeApp>();
    // The code exchange answers through the slot rather than by its return value, so the receiver
    // waits up to one second for it.
    testing::run_task(exchange_wechat_code(std::make_shared<LoginWindowRef>(app), "wechat-code-1", std::nullopt, created.first));
    auto outcome = testing::run_task(created.second.receive_for(std::chrono::seconds(1)));
    ASSERT_EQ(outcome.status, runtime::WaitStatus::Value);
    ASSERT_TRUE(*outcome.value) << outcome.value->error();
    EXPECT_EQ((*outcome.value)->uid, "20001");
}

}  // namespace
}  // namespace kelvadra::commands
