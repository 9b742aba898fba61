#pragma once
// The narrow window interface that commands use: find a window by label,
// ask it to close, open a window on a remote page with hooks. Pure C++,
// implemented by the GTK back end in this folder and by fakes in tests.

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace kelvadra::shell {

enum class WindowEventKind {
    CloseRequested,
    Destroyed,
    Resized,
    Moved,
    Focused,
};

struct WindowEvent {
    WindowEventKind kind;
};

enum class NavigationDecision { Allow, Cancel };

// Called on the UI thread before every navigation of the window's web view
// (redirect targets included) with the target URL. Must return promptly.
using NavigationHook = std::function<NavigationDecision(const std::string& url)>;

// Called on the UI thread with the window's events. Destroyed arrives
// exactly once, whoever closed the window; the hook is released after it.
using WindowEventHook = std::function<void(const WindowEvent& event)>;

struct RemoteWindowOptions {
    std::string label;
    std::string url;
    std::string title;
    int inner_width = 800;
    int inner_height = 600;
    bool resizable = true;
    NavigationHook on_navigation;
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    // Any thread. Closes the window as its close button would (close
    // requested, then destroyed); from a worker thread it takes effect later
    // on the UI thread. Does nothing when the window is already gone.
    virtual void request_close() = 0;
    // Any thread. Installs the window-event hook. If the window is already
    // gone, the hook receives Destroyed at once (on the UI thread).
    virtual void set_event_hook(WindowEventHook hook) = 0;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Any thread. The open window with this label, or nullptr.
    virtual std::shared_ptr<Window> find_window(const std::string& label) = 0;
    // Any thread: from a worker thread the window is made on the UI thread
    // and the call waits for it. Fails with the platform's error text (for
    // example when a window with this label is still open).
    virtual std::expected<std::shared_ptr<Window>, std::string> create_window(
        RemoteWindowOptions options) = 0;
};

}  // namespace kelvadra::shell
