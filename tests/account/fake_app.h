#pragma once
// A fake of the shell's window services: windows that live on a UI thread
// of their own, deliver their hooks there, and can be navigated or closed
// by the test as a user would.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/window_services.h"

namespace kelvadra::testing {

class FakeApp;

class FakeWindow : public shell::Window, public std::enable_shared_from_this<FakeWindow> {
public:
    FakeWindow(std::weak_ptr<FakeApp> app, shell::RemoteWindowOptions options);

    std::string label() const override { return options_.label; }
    void request_close() override;
    void set_event_hook(shell::WindowEventHook hook) override;

    // Runs the navigation hook on the UI thread, as the web view would.
    shell::NavigationDecision navigate(const std::string& url);
    // The close button.
    void close_by_user() { request_close(); }

    const shell::RemoteWindowOptions& options() const { return options_; }
    int close_requests() const;
    bool destroyed() const;
    bool wait_destroyed(std::chrono::milliseconds limit) const;

private:
    void destroy_on_ui();

    std::weak_ptr<FakeApp> app_;
    shell::RemoteWindowOptions options_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    shell::WindowEventHook hook_;
    int close_requests_ = 0;
    bool destroyed_ = false;
};

class FakeApp : public shell::AppHandle, public std::enable_shared_from_this<FakeApp> {
public:
    std::shared_ptr<shell::Window> find_window(const std::string& label) override;
    std::expected<std::shared_ptr<shell::Window>, std::string> create_window(shell::RemoteWindowOptions options) override;

    // The next create_window fails with this text.
    void fail_next_create(std::string error);
    // Waits until `count` windows have been created; the last one.
    std::shared_ptr<FakeWindow> wait_for_window(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));
    std::vector<std::shared_ptr<FakeWindow>> created() const;

    void forget(const std::string& label, const FakeWindow* window);

private:
    std::expected<std::shared_ptr<shell::Window>, std::string> create_on_ui(shell::RemoteWindowOptions options);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<FakeWindow>> open_;
    std::vector<std::shared_ptr<FakeWindow>> created_;
    std::string next_error_;
};

// Runs `work` on the fake UI thread and waits for it.
void run_on_ui(const std::function<void()>& work);
// True on the fake UI thread.
bool on_ui_thread();

}  // namespace kelvadra::testing
