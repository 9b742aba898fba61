/*
 * Tests dispatch_command, which routes a CommandRequest by its exact name and answers through the
 * request's Responder. Each Call builds a request whose PromiseResponder fulfils a promise. The
 * request's app is a RefusingApp that finds no window and fails to create one, so a command that
 * asks it for a window gets back an error. run() takes the future before dispatching, then waits
 * up to ten seconds for the answer. Errors are compared as whole strings, so any change to their
 * wording must be made here too.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands/dispatch.h"

namespace {

using kelvadra::commands::dispatch_command;
using kelvadra::shell::CommandRequest;
using nlohmann::json;

// One outcome: ok is true when resolve_json was called and false when reject was, and text holds
// the JSON or the message.
struct Answer {
    bool ok = false;
    std::string text;
};

class PromiseResponder : public kelvadra::shell::Responder {
public:
    // Holds a reference, so the promise must outlive the responder. Setting the same promise twice
    // throws, so each request may be answered only once.
    explicit PromiseResponder(std::promise<Answer>& promise) : promise_(promise) {}
    void resolve_json(std::string text) override { promise_.set_value({true, std::move(text)}); }
    void reject(std::string text) override { promise_.set_value({false, std::move(text)}); }

private:
    std::promise<Answer>& promise_;
};

// Application handle whose find_window returns null for every label and whose create_window always
// fails with "no display"; start_wechat_login's error text then carries that message.
class RefusingApp : public kelvadra::shell::AppHandle {
public:
    std::shared_ptr<kelvadra::shell::Window> find_window(const std::string&) override { return nullptr; }
    std::expected<std::shared_ptr<kelvadra::shell::Window>, std::string> create_window(
        kelvadra::shell::RemoteWindowOptions) override {
        return std::unexpected(std::string("no display"));
    }
};

// Owns both the promise and the request, so the responder's reference stays valid as long as the
// Call does. handled keeps dispatch_command's return value for checks after run().
struct Call {
    std::promise<Answer> promise;
    CommandRequest request;
    bool handled = false;

    Call(std::string name, kelvadra::shell::CommandArgs args) {
        request.name = std::move(name);
        request.args = std::move(args);
        request.responder = std::make_unique<PromiseResponder>(promise);
        request.app = std::make_shared<RefusingApp>();
    }
    Answer run() {
        // The future is taken first because get_future may be called only once per promise, and
        // the answer may already be set by the time dispatch_command returns.
        auto future = promise.get_future();
        handled = dispatch_command(request);
        EXPECT_TRUE(handled);
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
};

// Parses args_json as the argument value and runs a single request; text that is not JSON makes
// json::parse throw out of the test.
Answer call(const std::string& name, const std::string& args_json) {
    Call c(name, json::parse(args_json));
    return c.run();
}

TEST(Dispatch, NamesMatchExactly) {
    // Only the exact lower-case name is accepted. Other letter cases, leading or trailing spaces,
    // a trailing newline, the empty name and a prefix of a real name are all refused.
    for (const char* name : {"Compress_images", "COMPRESS_IMAGES", " compress_images", "compress_images ",
                             "fetch_user_info\n", "", "compress"}) {
        Call c(name, json::object());
        // A refused name returns false, and the test expects the responder to still be in the
        // request, so nothing has answered it yet.
        EXPECT_FALSE(dispatch_command(c.request)) << name;
        EXPECT_NE(c.request.responder, nullptr) << "an unknown request stays with the framework";
    }
}

struct ArgCase {
    const char* command;
    const char* args;
    const char* error;
};

TEST(Dispatch, ArgumentErrors) {
    // Each message has the shape "invalid args `key` for command `name`: reason". A JSON value
    // that is not an object, such as [1,2] or a bare string, is reported as a missing first key.
    // Key lookup is case-sensitive, so "Uid" does not count as "uid", and a bad second key is
    // reported only when the first key is valid.
    const ArgCase cases[] = {
        {"compress_images", R"({})",
         "invalid args `items` for command `compress_images`: command compress_images missing required key items"},
        {"compress_images", R"([1,2])",
         "invalid args `items` for command `compress_images`: command compress_images missing required key items"},
        {"compress_images", R"({"items":[],"outputDir":5})",
         "invalid args `outputDir` for command `compress_images`: invalid type: integer `5`, expected a string"},
        {"login_with_mail", R"({"password":"p"})",
         "invalid args `mail` for command `login_with_mail`: command login_with_mail missing required key mail"},
        {"login_with_mail", R"({"mail":"a@b.c","password":7})",
         "invalid args `password` for command `login_with_mail`: invalid type: integer `7`, expected a string"},
        {"fetch_user_info", R"({"uid":5})",
         "invalid args `uid` for command `fetch_user_info`: invalid type: integer `5`, expected a string"},
        {"fetch_user_info", R"({"uid":"5","token":true})",
         "invalid args `token` for command `fetch_user_info`: invalid type: boolean `true`, expected a string"},
        {"fetch_user_info", R"({"Uid":"5","token":"t"})",
         "invalid args `uid` for command `fetch_user_info`: command fetch_user_info missing required key uid"},
        {"open_external_url", R"({"url":null})",
         "invalid args `url` for command `open_external_url`: invalid type: null, expected a string"},
        {"open_external_url", R"("https://x")",
         "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
        EXPECT_EQ(answer.text, c.error) << c.command << " " << c.args;
    }
}

TEST(Dispatch, BytesPayloadNamesTheFirstArgument) {
    const std::pair<const char*, const char*> cases[] = {
        {"compress_images", "items"}, {"login_with_mail", "mail"}, {"fetch_user_info", "uid"}, {"open_external_url", "url"}};
    for (const auto& [command, key] : cases) {
        // A raw byte body instead of JSON fails on the first key each command reads, for example
        // items for compress_images, and names the bytes payload as the reason.
        Call c(command, kelvadra::shell::RawBody{{1, 2, 3}});
        auto answer = c.run();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, std::string("invalid args `") + key + "` for command `" + command + "`: command " +
                                   command + " expected a value for key " + key + " but the IPC call used a bytes payload");
    }
}

TEST(Dispatch, MalformedItemIsAnArgumentErrorForItems) {
    // A list entry that is a bare string is not an item. The item reader's own message, which
    // mentions struct CompressItem, follows the items prefix.
    auto answer = call("compress_images", R"({"items":["photo.jpg"]})");
    EXPECT_FALSE(answer.ok);
    // rfind at position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(answer.text.rfind("invalid args `items` for command `compress_images`: ", 0), 0u) << answer.text;
    EXPECT_NE(answer.text.find("struct CompressItem"), std::string::npos) << answer.text;
}

TEST(Dispatch, CompressImagesWithoutItemsPreparesTheDefaultFolder) {
    auto home = std::filesystem::temp_directory_path() / ("kelvadra-dispatch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    const char* old_home = std::getenv("HOME");
    std::string saved = old_home ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    for (const char* args : {R"({"items":[]})", R"({"items":[],"outputDir":null,"extra":{"x":1}})"}) {
        // Removing Kelvadra before each case shows that each call creates it again. An explicit
        // null outputDir counts as absent, unknown keys such as extra are ignored, and an empty
        // list answers "[]".
        std::filesystem::remove_all(home / "Kelvadra");
        auto answer = call("compress_images", args);
        EXPECT_TRUE(answer.ok) << args;
        EXPECT_EQ(answer.text, "[]");
        EXPECT_TRUE(std::filesystem::is_directory(home / "Kelvadra")) << args;
    }
    if (old_home) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
    std::filesystem::remove_all(home);
}

TEST(Dispatch, TaskCommandsRunTheirBodies) {
    // Arguments that parse still reach the command body, whose own validation message becomes the
    // rejection text. Whitespace-only mail or token counts as empty and unknown keys are ignored.
    // start_wechat_login accepts arbitrary extra keys and adds the app's "no display" error to its
    // own message.
    const ArgCase cases[] = {
        {"login_with_mail", R"({"mail":"  ","password":"secret","unknown":[1]})", "邮箱和密码不能为空"},
        {"fetch_user_info", R"({"uid":"10086","token":" "})", "uid/token 不能为空"},
        {"open_external_url", R"({"url":"  ftp://example.org  "})", "仅支持 http/https 链接"},
        {"start_wechat_login", R"({"ignored":true,"url":5})", "打开微信登录窗口失败: no display"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.text, c.error) << c.command;
    }
}

// Delivering the value fails once (say, memory for a large answer runs out).
class FailingDeliveryResponder : public kelvadra::shell::Responder {
public:
    // Throwing from resolve_json makes delivery fail after a command that itself succeeded, so the
    // failure path is reached without a failing command.
    void resolve_json(std::string) override { throw std::runtime_error("cannot deliver the answer"); }
    void reject(std::string text) override { rejected = std::move(text); }
    std::string rejected;
};

TEST(Dispatch, AFailureInsideACommandIsItsAnswer) {
    // outputDir names a temporary folder, so the default folder under HOME is not used; the folder
    // is removed at the end.
    auto folder = std::filesystem::temp_directory_path() / ("kelvadra-dispatch-fail-" + std::to_string(::getpid()));
    CommandRequest request;
    request.name = "compress_images";
    request.args = json{{"items", json::array()}, {"outputDir", folder.string()}};
    auto responder = std::make_unique<FailingDeliveryResponder>();
    // A raw pointer is kept because ownership of the responder moves into the request; the test
    // reads rejected through it after dispatch.
    auto* seen = responder.get();
    request.responder = std::move(responder);
    bool handled = false;
    // The exception must not leave dispatch_command. It is turned into a reject of "Command <name>
    // failed: " followed by the exception's text, and the request still counts as handled.
    EXPECT_NO_THROW(handled = dispatch_command(request));
    EXPECT_TRUE(handled);
    EXPECT_EQ(seen->rejected, "Command compress_images failed: cannot deliver the answer");
    std::filesystem::remove_all(folder);
}

// Both futures are taken and both requests dispatched before either answer is awaited, so two
// requests are in flight at once. Each must reach its own promise: one fails on an empty uid and
// the other on an empty token, with the same message.
TEST(Dispatch, ConcurrentRequestsAreEachAnswered) {
    Call first("fetch_user_info", json::parse(R"({"uid":"","token":"t"})"));
    Call second("fetch_user_info", json::parse(R"({"uid":"u","token":""})"));
    auto f1 = first.promise.get_future();
    auto f2 = second.promise.get_future();
    ASSERT_TRUE(dispatch_command(first.request));
    ASSERT_TRUE(dispatch_command(second.request));
    ASSERT_EQ(f1.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(f2.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(f1.get().text, "uid/token 不能为空");
    EXPECT_EQ(f2.get().text, "uid/token 不能为空");
}

}  // namespace
