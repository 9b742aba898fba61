#pragma once
// One native window with its web view. Windows of our own show our pages
// and get the bridge; remote windows show a foreign page and get nothing.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/channel.h"
#include "shell/current_page.h"
#include "shell/gtk/own_origin.h"
#include "shell/gtk/page_restarts.h"
#include "shell/plugin.h"
#include "shell/window_services.h"

namespace kelvadra::shell::gtk {

enum class WindowKind { Own, Remote };

class AppWindow final : public Window, public PluginWindow, public std::enable_shared_from_this<AppWindow> {
public:
    AppWindow(std::string label, WindowKind kind, NavigationHook navigation_hook);

    // Window
    std::string label() const override { return label_; }
    void request_close() override;
    void set_event_hook(WindowEventHook hook) override;

    // PluginWindow
    GtkWindow* native_window() const override;
    WebKitWebView* native_view() const override { return view_; }
    int add_listener(const std::string& event, std::shared_ptr<Channel> handler) override;
    void remove_listener(const std::string& event, int id) override;
    void emit(const std::string& event, const nlohmann::json& payload) override;
    std::uint64_t page() const override { return page_.generation(); }
    std::shared_ptr<ResourceTable> resources() const override { return page_.resources(); }
    void post_channel_message(std::uint64_t page, std::uint32_t channel, std::uint64_t index,
                              const nlohmann::json& message) override;

    WindowKind kind() const { return kind_; }
    WebKitWebView* view() const { return view_; }

    // UI thread, used while the window is built and by its signals.
    void attach(GtkWidget* window, WebKitWebView* view, std::string start_url);
    void notify(WindowEventKind kind);
    // Close requested, then destroyed, as with the window's close button.
    void close_now();
    void mark_destroyed();
    NavigationDecision decide_navigation(const std::string& url) const;
    // A new page was committed, or the page's web process has ended: what
    // the old page held (resources, listeners, channels) ends with it.
    void new_page();
    // Which page is shown now; the page scheme's handlers judge by it too.
    const CurrentPage& current_page() const { return page_; }
    // Shows `bar` above the web view in place of any earlier one (null for
    // none), with the accelerators of its items.
    void set_menu_bar(GtkWidget* bar, GtkAccelGroup* accelerators);
    // The web process under the page has ended: the window loads the page
    // afresh; a page of our own also tells the user, in one box at a time.
    void recover_page(WebKitWebProcessTerminationReason reason, const std::string& product_name);

private:
    // UI thread: a DOM event with a string detail, dispatched from the bridge's world.
    void dispatch_to_page(const char* dom_event, const nlohmann::json& detail);

    const std::string label_;
    const WindowKind kind_;
    const NavigationHook navigation_hook_;
    GtkWidget* window_ = nullptr;  // UI thread only
    GtkWidget* layout_ = nullptr;  // the menu bar, if any, above the web view
    GtkWidget* menu_bar_ = nullptr;
    GtkAccelGroup* accelerators_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::string start_url_;
    bool restart_notice_open_ = false;  // UI thread only
    PageRestarts restarts_;             // UI thread only

    std::mutex mutex_;
    bool destroyed_ = false;
    WindowEventHook event_hook_;
    // Listener ids by event; a null channel means the page-wide event.
    std::map<std::string, std::map<int, std::shared_ptr<Channel>>> listeners_;
    int next_listener_ = 1;
    CurrentPage page_;
};

}  // namespace kelvadra::shell::gtk
