#pragma once
// Stand-ins for the window and the host that plugins see, and an answer
// recorder, for testing plugins without a display.

#include <filesystem>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shell/current_page.h"
#include "shell/plugin.h"

namespace kelvadra::shell {

struct Answer {
    bool ok;
    std::string text;  // the JSON value, or the error text
    bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) { return out << (a.ok ? "ok " : "error ") << a.text; }

class PromiseResponder final : public Responder {
public:
    explicit PromiseResponder(std::promise<Answer>& promise) : promise_(promise) {}
    void resolve_json(std::string json) override { promise_.set_value({true, std::move(json)}); }
    void reject(std::string error) override { promise_.set_value({false, std::move(error)}); }

private:
    std::promise<Answer>& promise_;
};

class FakeWindow final : public PluginWindow {
public:
    explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}
    std::string label() const override { return label_; }
    GtkWindow* native_window() const override { return nullptr; }
    WebKitWebView* native_view() const override { return nullptr; }
    int add_listener(const std::string& event, std::shared_ptr<Channel> handler) override {
        listened.push_back(event);
        handlers.push_back(handler);
        return static_cast<int>(listened.size());
    }
    void remove_listener(const std::string&, int id) override { removed.push_back(id); }
    void emit(const std::string& event, const nlohmann::json& payload) override {
        emitted.push_back({{"event", event}, {"payload", payload}});
    }
    std::uint64_t page() const override { return 7 + page_.generation(); }
    std::shared_ptr<ResourceTable> resources() const override { return page_.resources(); }
    // The page is reloaded: what it held goes.
    void reload() { page_.replace(); }
    void post_channel_message(std::uint64_t page, std::uint32_t channel, std::uint64_t index,
                              const nlohmann::json& message) override {
        posted.push_back({{"page", page}, {"channel", channel}, {"index", index}, {"message", message}});
    }
    std::vector<std::string> listened;
    std::vector<std::shared_ptr<Channel>> handlers;
    std::vector<int> removed;
    std::vector<nlohmann::json> emitted, posted;

private:
    std::string label_;
    CurrentPage page_;
};

class FakeHost final : public PluginHost {
public:
    explicit FakeHost(const std::filesystem::path& home) : scope_({"$HOME/*", "$HOME/**"}, {}, home) {
        config_.product_name = "Kelvadra";
        config_.version = "0.1.0";
        config_.identifier = "com.example.kelvadra";
    }
    const AppConfig& config() const override { return config_; }
    FsScope& fs_scope() override { return scope_; }
    std::vector<std::shared_ptr<PluginWindow>> windows() override { return open_windows; }
    std::vector<std::shared_ptr<PluginWindow>> open_windows;
    void add_page_script(std::string) override {}
    void on_files_dropped(DropHandler handler) override { dropped = std::move(handler); }
    void on_own_windows(WindowHandler handler) override { window_opened = std::move(handler); }
    DropHandler dropped;
    WindowHandler window_opened;

private:
    AppConfig config_;
    FsScope scope_;
};

// Sends one command and waits for its answer; nullopt when not provided.
// The arguments go through JSON text, as from the page (numbers that are
// not negative then read as unsigned).
inline std::optional<Answer> send_call(Plugin& plugin, const std::string& wire, const nlohmann::json& args,
                                       std::shared_ptr<PluginWindow> window) {
    std::promise<Answer> promise;
    auto future = promise.get_future();
    PluginCall call{wire.substr(wire.find('.') + 1), wire, nlohmann::json::parse(args.dump()),
                    std::make_unique<PromiseResponder>(promise), std::move(window)};
    if (!plugin.handle(call)) return std::nullopt;
    // A command that hangs fails the test instead of holding it.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return Answer{false, "no answer"};
    return future.get();
}

}  // namespace kelvadra::shell
