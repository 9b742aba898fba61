#include "shell/gtk/app_window.h"

#include "shell/gtk/bridge.h"
#include "shell/gtk/message_box.h"
#include "shell/gtk/ui_thread.h"

namespace kelvadra::shell::gtk {

namespace {
constexpr const char* page_restarted_text = "页面意外退出，已重新加载。";
constexpr const char* page_given_up_text = "页面在一分钟内已意外退出 3 次，不再重新加载。请关闭窗口后重新打开程序。";
}

AppWindow::AppWindow(std::string label, WindowKind kind, NavigationHook navigation_hook)
    : label_(std::move(label)), kind_(kind), navigation_hook_(std::move(navigation_hook)) {}

void AppWindow::attach(GtkWidget* window, WebKitWebView* view, std::string start_url) {
    window_ = window;
    view_ = view;
    layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(layout_), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), layout_);
    start_url_ = std::move(start_url);
}

void AppWindow::set_menu_bar(GtkWidget* bar, GtkAccelGroup* accelerators) {
    if (!window_) return;
    if (menu_bar_) gtk_widget_destroy(menu_bar_);
    if (accelerators_) gtk_window_remove_accel_group(GTK_WINDOW(window_), accelerators_);
    menu_bar_ = bar;
    accelerators_ = accelerators;
    if (accelerators_) gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
    if (!menu_bar_) return;
    gtk_box_pack_start(GTK_BOX(layout_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
}

void AppWindow::recover_page(WebKitWebProcessTerminationReason reason, const std::string& product_name) {
    // The page has gone with its process, whether or not it comes back.
    new_page();
    // Only we end a web process on purpose, and then we want it gone.
    if (!view_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || restarts_.given_up()) return;
    const bool again = restarts_.note_end(PageRestarts::Clock::now());
    if (kind_ == WindowKind::Remote) {
        // The login page reloads where it was and the login waiting on it
        // goes on; a page that keeps ending closes its window, which ends
        // the login as the user's close would.
        if (again) {
            webkit_web_view_reload(view_);
            return;
        }
        // Closed a moment later, not on the loop turns that follow the end:
        // destroyed that soon, the view took the program down with it
        // (SIGSEGV) in about half of the tries; the cause lies inside the
        // web view and is not traced.
        auto* weak = new std::weak_ptr<AppWindow>(shared_from_this());
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 500,
            [](gpointer data) -> gboolean {
                if (auto self = static_cast<std::weak_ptr<AppWindow>*>(data)->lock()) self->close_now();
                return G_SOURCE_REMOVE;
            },
            weak, [](gpointer data) { delete static_cast<std::weak_ptr<AppWindow>*>(data); });
        return;
    }
    if (!again) {
        show_message_box(native_window(), product_name, page_given_up_text);
        return;
    }
    webkit_web_view_load_uri(view_, start_url_.c_str());
    if (restart_notice_open_) return;
    restart_notice_open_ = true;
    std::weak_ptr<AppWindow> weak = shared_from_this();
    show_message_box(native_window(), product_name, page_restarted_text, [weak] {
        if (auto self = weak.lock()) self->restart_notice_open_ = false;
    });
}

GtkWindow* AppWindow::native_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

void AppWindow::request_close() {
    run_on_ui([self = shared_from_this()] { self->close_now(); });
}

void AppWindow::close_now() {
    // Not gtk_window_close: a grab (an open picker, a drag) would swallow
    // its synthetic delete event and leave the window open.
    if (!window_) return;
    notify(WindowEventKind::CloseRequested);
    if (window_) gtk_widget_destroy(window_);
}

void AppWindow::set_event_hook(WindowEventHook hook) {
    {
        std::lock_guard lock(mutex_);
        if (!destroyed_) {
            event_hook_ = std::move(hook);
            return;
        }
    }
    run_on_ui([hook = std::move(hook)] { hook(WindowEvent{WindowEventKind::Destroyed}); });
}

void AppWindow::notify(WindowEventKind kind) {
    WindowEventHook hook;
    {
        std::lock_guard lock(mutex_);
        if (destroyed_) return;
        hook = event_hook_;
    }
    if (hook) hook(WindowEvent{kind});
}

void AppWindow::mark_destroyed() {
    WindowEventHook hook;
    {
        std::lock_guard lock(mutex_);
        if (destroyed_) return;
        destroyed_ = true;
        hook = std::move(event_hook_);
        event_hook_ = nullptr;
        listeners_.clear();
    }
    page_.end();
    window_ = nullptr;
    view_ = nullptr;
    layout_ = menu_bar_ = nullptr;
    accelerators_ = nullptr;
    if (hook) hook(WindowEvent{WindowEventKind::Destroyed});
}

NavigationDecision AppWindow::decide_navigation(const std::string& url) const {
    return navigation_hook_ ? navigation_hook_(url) : NavigationDecision::Allow;
}

int AppWindow::add_listener(const std::string& event, std::shared_ptr<Channel> handler) {
    std::lock_guard lock(mutex_);
    int id = next_listener_++;
    listeners_[event][id] = std::move(handler);
    return id;
}

void AppWindow::remove_listener(const std::string& event, int id) {
    std::lock_guard lock(mutex_);
    if (auto it = listeners_.find(event); it != listeners_.end()) it->second.erase(id);
}

void AppWindow::new_page() {
    {
        std::lock_guard lock(mutex_);
        listeners_.clear();
    }
    page_.replace();
}

void AppWindow::emit(const std::string& event, const nlohmann::json& payload) {
    nlohmann::json ids = nlohmann::json::array();
    std::vector<std::pair<int, std::shared_ptr<Channel>>> handlers;
    {
        std::lock_guard lock(mutex_);
        auto it = listeners_.find(event);
        if (it == listeners_.end()) return;
        for (const auto& [id, handler] : it->second) {
            if (handler) handlers.emplace_back(id, handler);
            else ids.push_back(id);
        }
    }
    for (const auto& [id, handler] : handlers) handler->send({{"event", event}, {"id", id}, {"payload", payload}});
    if (ids.empty()) return;
    nlohmann::json detail = {{"event", event}, {"ids", ids}, {"payload", payload}};
    run_on_ui([self = shared_from_this(), detail = std::move(detail)] {
        self->dispatch_to_page("kelvadra-ipc-event", detail);
    });
}

void AppWindow::post_channel_message(std::uint64_t page, std::uint32_t channel, std::uint64_t index,
                                     const nlohmann::json& message) {
    nlohmann::json detail = {{"id", channel}, {"index", index}, {"message", message}};
    run_on_ui([self = shared_from_this(), page, detail = std::move(detail)] {
        if (self->page_.is_current(page)) self->dispatch_to_page("kelvadra-ipc-channel", detail);
    });
}

void AppWindow::dispatch_to_page(const char* dom_event, const nlohmann::json& detail) {
    if (!view_) return;
    // The page's listeners receive the detail as a string. A path in it may
    // hold bytes that are no UTF-8: they arrive as U+FFFD.
    std::string text = detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string script = std::string("window.dispatchEvent(new CustomEvent('") + dom_event + "', { detail: " +
                         nlohmann::json(text).dump() + " }));";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), bridge_world,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kelvadra::shell::gtk
