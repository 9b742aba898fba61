#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plugin_fakes.h"
#include "shell/application.h"
#include "shell/channel.h"
#include "shell/facilities.h"
#include "shell/plugins/fs_plugin.h"

namespace kelvadra::shell {
namespace {

namespace fs = std::filesystem;

class Plugins : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvadra-plugins-XXXXXX";
        root_ = ::mkdtemp(pattern);
        home_ = root_ / "home";
        fs::create_directories(home_ / "docs");
        std::ofstream(home_ / "docs" / "a.bin") << std::string("\x00\x01\xff", 3);
        ::setenv("HOME", home_.c_str(), 1);
        host_ = std::make_unique<FakeHost>(home_);
        fs_->init(*host_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Sends one command and waits for its answer; nullopt when not provided.
    std::optional<Answer> send(Plugin& plugin, const std::string& wire, nlohmann::json args) {
        return send_call(plugin, wire, std::move(args), window_);
    }

    fs::path root_, home_;
    std::unique_ptr<FakeHost> host_;
    std::unique_ptr<Plugin> fs_ = make_fs_plugin();
    std::unique_ptr<Plugin> path_ = make_path_facility();
    std::unique_ptr<Plugin> events_ = make_event_facility();
    std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(Plugins, PathCommands) {
    using nlohmann::json;
    const fs::path cwd = fs::current_path();
    const std::tuple<const char*, json, Answer> cases[] = {
        {"path.known_folder", {{"folder", "home"}}, {true, json(home_.string()).dump()}},
        {"path.known_folder", {{"folder", "attic"}}, {false, "unknown folder: attic"}},
        {"path.join", {{"paths", {"/h", "K", "a.png"}}}, {true, R"("/h/K/a.png")"}},
        {"path.join", {{"paths", {"/h/", "", "b"}}}, {true, R"("/h/b")"}},
        {"path.join", {{"paths", {"/h", "/abs"}}}, {true, R"("/abs")"}},
        {"path.join", {{"paths", {"/h", 3}}}, {false, "invalid args `paths` for command `path.join`: expected a list of strings"}},
        {"path.basename", {{"path", "/h/K/a.png"}}, {true, R"("a.png")"}},
        {"path.basename", {{"path", "/h/K/"}}, {true, R"("K")"}},
        {"path.basename", {{"path", "/"}}, {false, "the path has no base name: /"}},
        {"path.basename", json::object(), {false, "invalid args `path` for command `path.basename`: command path.basename missing required key path"}},
        {"path.normalize", {{"path", "/a/./b/../c"}}, {true, R"("/a/c")"}},
        {"path.normalize", {{"path", "a//b/"}}, {true, R"("a/b/")"}},
        {"path.normalize", {{"path", "a/../../b"}}, {true, R"("../b")"}},
        {"path.normalize", {{"path", "/../x"}}, {true, R"("/x")"}},
        {"path.normalize", {{"path", "a/.."}}, {true, R"(".")"}},
        {"path.normalize", {{"path", ""}}, {true, R"(".")"}},
        {"path.normalize", {{"path", {"a"}}}, {false, "invalid args `path` for command `path.normalize`: invalid type: sequence, expected a string"}},
        {"path.resolve", {{"paths", {"/h", "K/..", "a.png"}}}, {true, R"("/h/a.png")"}},
        {"path.resolve", {{"paths", {"/h", "/x/", "y/"}}}, {true, R"("/x/y")"}},
        {"path.resolve", {{"paths", {"in", "..", "b"}}}, {true, json((cwd / "b").string()).dump()}},
        {"path.resolve", {{"paths", json::array()}}, {true, json(cwd.string()).dump()}},
        {"path.resolve", {{"paths", "/h"}}, {false, "invalid args `paths` for command `path.resolve`: expected a list of strings"}},
        {"path.dirname", {{"path", "/h/K/a.png"}}, {true, R"("/h/K")"}},
        {"path.dirname", {{"path", "/h/K//"}}, {true, R"("/h")"}},
        {"path.dirname", {{"path", "/h"}}, {true, R"("/")"}},
        {"path.dirname", {{"path", "a.png"}}, {true, R"(".")"}},
        {"path.dirname", {{"path", "/"}}, {false, "the path has no parent folder: /"}},
        {"path.extname", {{"path", "/h/K/a.tar.gz"}}, {true, R"("gz")"}},
        {"path.extname", {{"path", "/h/K.d/"}}, {true, R"("d")"}},
        {"path.extname", {{"path", "/h/.profile"}}, {false, "the path has no extension: /h/.profile"}},
        {"path.extname", {{"path", "/h.d/a"}}, {false, "the path has no extension: /h.d/a"}},
        {"path.extname", {{"path", "a."}}, {false, "the path has no extension: a."}},
        {"path.is_absolute", {{"path", "/h/a"}}, {true, "true"}},
        {"path.is_absolute", {{"path", "h/a"}}, {true, "false"}},
        {"path.is_absolute", {{"path", ""}}, {true, "false"}},
        {"path.is_absolute", {{"paths", "/"}}, {false, "invalid args `path` for command `path.is_absolute`: command path.is_absolute missing required key path"}},
    };
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(send(*path_, wire, args), expected) << wire << " " << args;
    EXPECT_EQ(send(*path_, "path.canonicalize", {{"path", "/a"}}), std::nullopt);
}

TEST_F(Plugins, FileCommands) {
    using nlohmann::json;
    auto in_home = [&](const char* name) { return (home_ / name).string(); };
    const std::tuple<const char*, json, Answer> cases[] = {
        {"fs.read_file", {{"path", in_home("docs/a.bin")}}, {true, R"("AAH/")"}},
        {"fs.exists", {{"path", in_home("docs/a.bin")}}, {true, "true"}},
        {"fs.exists", {{"path", in_home("none")}}, {true, "false"}},
        {"fs.write_file", {{"path", in_home("docs/b.bin")}, {"data", "AAH/"}}, {true, "null"}},
        {"fs.write_file", {{"path", in_home("docs/c.bin")}, {"data", "not base64!"}},
         {false, "invalid args `data` for command `fs.write_file`: expected base64 text"}},
        {"fs.write_file", {{"path", in_home("docs/c.bin")}, {"data", json::array({0, 1})}},
         {false, "invalid args `data` for command `fs.write_file`: invalid type: sequence, expected a string"}},
        {"fs.mkdir", {{"path", in_home("K/x")}, {"recursive", true}}, {true, "null"}},
        {"fs.mkdir", {{"path", in_home("docs")}}, {false, "failed to create folder " + in_home("docs") + ": File exists"}},
        {"fs.read_file", {{"path", in_home("missing.bin")}},
         {false, "failed to read " + in_home("missing.bin") + ": No such file or directory"}},
        {"fs.read_file", {{"path", "/etc/hostname"}}, {false, "forbidden path: /etc/hostname"}},
    };
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(send(*fs_, wire, args), expected) << wire << " " << args;
    std::ifstream written(home_ / "docs" / "b.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string("\x00\x01\xff", 3));
    EXPECT_TRUE(fs::is_directory(home_ / "K" / "x"));
    EXPECT_FALSE(fs::exists(home_ / "docs" / "c.bin"));
    EXPECT_EQ(send(*fs_, "fs.remove", {{"path", in_home("docs")}}), std::nullopt);
}

TEST_F(Plugins, DroppedFilesGrowTheScope) {
    fs::create_directories(root_ / "away");
    std::ofstream(root_ / "away" / "d.png") << "d";
    std::ofstream(root_ / "away" / "e.png") << "e";
    const std::string dropped = (root_ / "away" / "d.png").string();
    EXPECT_EQ(send(*fs_, "fs.exists", {{"path", dropped}}), (Answer{false, "forbidden path: " + dropped}));
    host_->dropped({root_ / "away" / "d.png"});
    EXPECT_EQ(send(*fs_, "fs.exists", {{"path", dropped}}), (Answer{true, "true"}));
    EXPECT_FALSE(send(*fs_, "fs.exists", {{"path", (root_ / "away" / "e.png").string()}})->ok);
}

TEST_F(Plugins, EventListenersBelongToTheWindow) {
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "drag-drop"}}), (Answer{true, "1"}));
    EXPECT_EQ(send(*events_, "event.unlisten", {{"event", "drag-drop"}, {"id", 1}}), (Answer{true, "null"}));
    EXPECT_FALSE(send(*events_, "event.unlisten", {{"event", "drag-drop"}, {"id", "1"}})->ok);
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "a.b"}}),
              (Answer{false, "invalid args `event` for command `event.listen`: an event name has only letters, digits, "
                             "`-`, `/`, `:` and `_`"}));
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "x"}, {"handler", 3}}),
              (Answer{false, "invalid args `handler` for command `event.listen`: expected a channel"}));
    EXPECT_EQ(window_->listened, std::vector<std::string>{"drag-drop"});
    EXPECT_EQ(window_->removed, std::vector<int>{1});
}

TEST_F(Plugins, EventsGoToAllWindowsOrToTheTarget) {
    auto other = std::make_shared<FakeWindow>("other");
    host_->open_windows = {window_, other};
    events_->init(*host_);
    using nlohmann::json;
    EXPECT_EQ(send(*events_, "event.emit", {{"event", "ping"}, {"payload", {1, 2}}}), (Answer{true, "null"}));
    EXPECT_EQ(send(*events_, "event.emit_to", {{"target", "other"}, {"event", "only"}}), (Answer{true, "null"}));
    EXPECT_EQ(send(*events_, "event.emit_to", {{"target", {{"label", "main"}}}, {"event", "mine"}}), (Answer{true, "null"}));
    EXPECT_EQ(send(*events_, "event.emit_to", {{"target", "nobody"}, {"event", "lost"}}), (Answer{true, "null"}));
    EXPECT_EQ(send(*events_, "event.emit_to", {{"event", "lost"}}),
              (Answer{false, "invalid args `target` for command `event.emit_to`: command event.emit_to missing required key target"}));
    const json ping = {{"event", "ping"}, {"payload", {1, 2}}};
    EXPECT_EQ(window_->emitted, (std::vector<json>{ping, {{"event", "mine"}, {"payload", nullptr}}}));
    EXPECT_EQ(other->emitted, (std::vector<json>{ping, {{"event", "only"}, {"payload", nullptr}}}));
}

TEST_F(Plugins, ChannelMessagesAreNumberedInSendOrder) {
    using nlohmann::json;
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "tick"}, {"handler", json::object({{"__kelvadraChannel", 4}})}}),
              (Answer{true, "1"}));
    ASSERT_EQ(window_->handlers.size(), 1u);
    auto channel = window_->handlers.front();
    ASSERT_TRUE(channel);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(channel->send(i * 10));
    EXPECT_EQ(window_->posted, (std::vector<json>{{{"page", 7}, {"channel", 4}, {"index", 0}, {"message", 0}},
                                                  {{"page", 7}, {"channel", 4}, {"index", 1}, {"message", 10}},
                                                  {{"page", 7}, {"channel", 4}, {"index", 2}, {"message", 20}}}));
    window_.reset();
    EXPECT_FALSE(channel->send(30)) << "the window is gone";
}

TEST_F(Plugins, AppCommandsAnswerFromTheConfiguration) {
    auto app = make_app_facility();
    app->init(*host_);
    using nlohmann::json;
    const std::tuple<const char*, json, Answer> cases[] = {
        {"app.name", json::object(), {true, R"("Kelvadra")"}},
        {"app.version", json::object(), {true, R"("0.1.0")"}},
        {"app.identifier", json::object(), {true, R"("com.example.kelvadra")"}},
        {"app.framework_version", json::object(), {true, json(framework_version).dump()}},
        {"app.bundle_type", json::object(), {true, "null"}},
        {"app.add_listener", {{"event", "resumed"}}, {true, "1"}},
        {"app.remove_listener", {{"event", "resumed"}, {"id", 1}}, {true, "null"}},
        {"app.remove_listener", {{"event", "resumed"}}, {false, "invalid args `id` for command `app.remove_listener`: expected a listener number"}},
    };
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(send(*app, wire, args), expected) << wire << " " << args;
    EXPECT_EQ(window_->listened, std::vector<std::string>{"app.resumed"}) << "apart from page events";
}

struct Held final : Resource {
    explicit Held(bool& freed) : freed(freed) {}
    ~Held() override { freed = true; }
    bool& freed;
};

TEST_F(Plugins, ResourcesCloseFreesWhatAnIdHolds) {
    auto resources = make_resources_facility();
    resources->init(*host_);
    bool freed = false;
    auto rid = host_->resources().add(std::make_shared<Held>(freed));
    EXPECT_FALSE(freed);
    EXPECT_EQ(send(*resources, "resources.close", {{"rid", rid}}), (Answer{true, "null"}));
    EXPECT_TRUE(freed);
    EXPECT_EQ(send(*resources, "resources.close", {{"rid", rid}}), (Answer{false, "resource not found"}));
    EXPECT_EQ(send(*resources, "resources.close", {{"rid", -1}}),
              (Answer{false, "invalid args `rid` for command `resources.close`: expected a resource id"}));
    EXPECT_EQ(send(*resources, "resources.other", nlohmann::json::object()), std::nullopt);
}

}  // namespace
}  // namespace kelvadra::shell
