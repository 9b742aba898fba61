/*
 * Fakes the shell's window services on one process-wide asio thread that stands in for the UI
 * thread. create_window and navigate block until their work has run there, while request_close
 * only posts the destruction. That destruction later unregisters the window from its app, fires
 * CloseRequested then Destroyed, and drops both hooks. The app's map of open windows and its list
 * of every created window are guarded by its mutex, and condition variables let tests wait for a
 * creation or a destruction.
 */
#include "fake_app.h"

#include <future>
#include <thread>
#include <utility>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

namespace kelvadra::testing {
namespace {

struct UiLoop {
    asio::io_context io;
    // The work guard keeps run() from returning while the queue is empty.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread thread{[this] { io.run(); }};
    ~UiLoop() {
        work.reset();
        io.stop();
        thread.join();
    }
};

UiLoop& ui() {
    static UiLoop loop;
    return loop;
}

}  // namespace

bool on_ui_thread() { return std::this_thread::get_id() == ui().thread.get_id(); }

void run_on_ui(const std::function<void()>& work) {
    // Runs inline when already on the UI thread, since posting and then waiting would block the
    // only thread that could run the work.
    if (on_ui_thread()) return work();
    std::promise<void> done;
    // Capturing by reference works because this call waits on the promise before its locals go.
    asio::post(ui().io, [&] {
        work();
        done.set_value();
    });
    done.get_future().get();
}

FakeWindow::FakeWindow(std::weak_ptr<FakeApp> app, shell::RemoteWindowOptions options)
    : app_(std::move(app)), options_(std::move(options)) {}

void FakeWindow::request_close() {
    {
        std::lock_guard guard(lock_);
        ++close_requests_;
    }
    // The posted task holds a shared pointer, so the window stays alive until it runs; repeated
    // requests are all counted but destroy only once.
    asio::post(ui().io, [self = shared_from_this()] { self->destroy_on_ui(); });
}

void FakeWindow::destroy_on_ui() {
    shell::WindowEventHook hook;
    {
        std::lock_guard guard(lock_);
        if (destroyed_) return;
        destroyed_ = true;
        // The hook is taken out under the lock but called outside it, so it may call back into
        // this window without deadlocking.
        hook = std::move(hook_);
        hook_ = nullptr;
    }
    // Unregistering first means a hook that creates a window with the same label does not hit the
    // duplicate check.
    if (auto app = app_.lock()) app->forget(options_.label, this);
    if (hook) {
        hook({shell::WindowEventKind::CloseRequested});
        hook({shell::WindowEventKind::Destroyed});
    }
    // The navigation hook goes with the window.
    options_.on_navigation = nullptr;
    changed_.notify_all();
}

void FakeWindow::set_event_hook(shell::WindowEventHook hook) {
    std::lock_guard guard(lock_);
    if (destroyed_) {
        asio::post(ui().io, [hook = std::move(hook)] { hook({shell::WindowEventKind::Destroyed}); });
        return;
    }
    hook_ = std::move(hook);
}

shell::NavigationDecision FakeWindow::navigate(const std::string& url) {
    auto decision = shell::NavigationDecision::Allow;
    run_on_ui([&] {
        // This runs on the UI thread, the same thread that clears the hook in destroy_on_ui, so
        // the two never overlap.
        if (options_.on_navigation) decision = options_.on_navigation(url);
    });
    return decision;
}

int FakeWindow::close_requests() const {
    std::lock_guard guard(lock_);
    return close_requests_;
}

bool FakeWindow::destroyed() const {
    std::lock_guard guard(lock_);
    return destroyed_;
}

bool FakeWindow::wait_destroyed(std::chrono::milliseconds limit) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [this] { return destroyed_; });
}

std::shared_ptr<shell::Window> FakeApp::find_window(const std::string& label) {
    std::lock_guard guard(lock_);
    auto it = open_.find(label);
    return it == open_.end() ? nullptr : it->second;
}

std::expected<std::shared_ptr<shell::Window>, std::string> FakeApp::create_window(shell::RemoteWindowOptions options) {
    // As the shell does: the window is made on the UI thread, after what
    // was already queued there (an earlier window's close, for one).
    std::expected<std::shared_ptr<shell::Window>, std::string> result;
    run_on_ui([&] { result = create_on_ui(std::move(options)); });
    return result;
}

std::expected<std::shared_ptr<shell::Window>, std::string> FakeApp::create_on_ui(shell::RemoteWindowOptions options) {
    std::lock_guard guard(lock_);
    // A staged failure applies to one call only, because exchange empties it.
    if (!next_error_.empty()) return std::unexpected(std::exchange(next_error_, {}));
    if (open_.contains(options.label))
        return std::unexpected("a window labelled `" + options.label + "` already exists");
    auto window = std::make_shared<FakeWindow>(weak_from_this(), std::move(options));
    open_[window->label()] = window;
    created_.push_back(window);
    changed_.notify_all();
    return window;
}

void FakeApp::fail_next_create(std::string error) {
    std::lock_guard guard(lock_);
    next_error_ = std::move(error);
}

std::shared_ptr<FakeWindow> FakeApp::wait_for_window(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, limit, [&] { return created_.size() >= count; })) return nullptr;
    return created_[count - 1];
}

std::vector<std::shared_ptr<FakeWindow>> FakeApp::created() const {
    std::lock_guard guard(lock_);
    return created_;
}

void FakeApp::forget(const std::string& label, const FakeWindow* window) {
    std::lock_guard guard(lock_);
    // The entry is erased only when it is this very window, so a later window reusing the label
    // stays registered.
    if (auto it = open_.find(label); it != open_.end() && it->second.get() == window) open_.erase(it);
}

}  // namespace kelvadra::testing
