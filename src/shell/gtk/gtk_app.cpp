/*
 * Builds and runs the GTK application. AppBuilder puts the built-in facilities ahead of the
 * caller's plugins, and GtkApp makes the shared web context at start and opens the configured
 * windows from the main loop. Each window gets one heap WindowLink that its signal handlers share.
 * Page commands arrive as JSON text through the bridge's content manager and are checked against
 * the window that sent them. Dotted names go to the plugin named by the prefix, plain names to the
 * caller's handler, and the windows map is only touched under its mutex.
 */
#include "shell/gtk/gtk_app.h"

#include <cstdio>

#include "core/json_text.h"
#include "shell/facilities/facilities.h"
#include "shell/gtk/byte_messages.h"
#include "shell/gtk/callback_guard.h"
#include "shell/gtk/drag_drop.h"
#include "shell/gtk/menu_presenter.h"
#include "shell/gtk/message_box.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/web_process_memory.h"
#include "shell/gtk/web_view_painting.h"
#include "shell/files/home_folder.h"

namespace kelvadra::shell {

namespace {

// Keeps the GTK back end alive for as long as main holds the application.
class Runner final : public Application {
public:
    // Holding the shared GtkApp here keeps it alive for the whole of gtk_main; the WindowLinks
    // hold only weak references to it.
    explicit Runner(std::shared_ptr<gtk::GtkApp> app) : app_(std::move(app)) {}
    int run() override { return app_->run(); }

private:
    std::shared_ptr<gtk::GtkApp> app_;
};

}  // namespace

// handler_ starts empty, and receive then answers every plain command as not found.
AppBuilder::AppBuilder() : handler_(nullptr) {}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    // A later call replaces the earlier handler.
    handler_ = handler;
    return *this;
}

std::expected<std::unique_ptr<Application>, std::string> AppBuilder::build(AppContext context) {
    gtk::limit_helper_malloc_arenas();
    gtk::choose_web_view_painting();
    // Without a display no application is made and the caller gets the message.
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialise GTK: cannot open the display");
    // Records the thread that initialised GTK as the UI thread.
    gtk::mark_ui_thread();
    std::vector<std::unique_ptr<Plugin>> plugins;
    // Built-ins come first, so for a name shared with a caller's plugin route_plugin_call reaches
    // the built-in: it tries only the first plugin whose name matches.
    plugins.push_back(make_path_facility());
    plugins.push_back(make_event_facility());
    plugins.push_back(make_window_facility());
    plugins.push_back(make_webview_facility());
    plugins.push_back(make_app_facility());
    plugins.push_back(make_resources_facility());
    plugins.push_back(make_image_facility());
    plugins.push_back(make_menu_facility(gtk::make_menu_presenter()));
    plugins.push_back(make_channel_facility());
    for (auto& plugin : plugins_) plugins.push_back(std::move(plugin));
    // Clears the moved-from pointers, so the builder holds no plugins after build.
    plugins_.clear();
    auto app = std::make_shared<gtk::GtkApp>(std::move(context), std::move(plugins), handler_);
    // start makes the web context and initialises every plugin; the configured windows open later,
    // from run.
    app->start();
    return std::make_unique<Runner>(std::move(app));
}

}  // namespace kelvadra::shell

namespace kelvadra::shell::gtk {

namespace {

constexpr const char* not_accepted = "command requests are not accepted from this page";

// The page's answer when a command gave up with an exception.
std::string failure_text(const std::string& command) {
    // Call only inside a catch, since current_exception_text rethrows the active exception.
    return "Command " + command + " failed: " + current_exception_text();
}

// What a window's signals need; freed with the last signal connection.
struct WindowLink {
    // Weak, so a window that outlives the app does not keep it alive; its destroy handler then
    // does nothing.
    std::weak_ptr<GtkApp> app;
    std::shared_ptr<AppWindow> window;
    std::string product_name;
};

void set_default_icon(const WindowIcon& icon) {
    // The icon must be exactly side by side RGBA pixels: if the side were 32, that is 32 * 32 * 4
    // = 4096 bytes. Any other size leaves the default icon unset.
    if (icon.rgba.size() != default_icon_side * default_icon_side * 4) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    // With alpha, 8 bits per channel and a rowstride of side * 4, the rows are packed with no
    // padding between them.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, default_icon_side,
                                                  default_icon_side, default_icon_side * 4);
    gtk_window_set_default_icon(pixbuf);
    // gtk_window_set_default_icon keeps its own reference, so the local ones are dropped here.
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

void answer_script_dialog(WindowLink* link, WebKitScriptDialog* dialog) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: {
        const char* message = webkit_script_dialog_get_message(dialog);
        // An alert becomes a native message box over the window, titled with the product name; a
        // null message shows as empty text.
        show_message_box(link->window->native_window(), link->product_name, message ? message : "");
        return;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        // Our pages get no confirmations: the answer is always "no".
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return;
    default:
        return;  // prompts answer nothing
    }
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    guarded("script dialog", [&] { answer_script_dialog(static_cast<WindowLink*>(data), dialog); });
    // TRUE tells WebKit the dialog is handled, so it shows none of its own, even when answering it
    // threw.
    return TRUE;
}

}  // namespace

GtkApp::GtkApp(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler)
    : context_(std::move(context)), plugins_(std::move(plugins)), handler_(handler) {}

GtkApp::~GtkApp() {
    // web_context_ stays null when start was never called.
    if (web_context_) g_object_unref(web_context_);
}

void GtkApp::start() {
    // The allow and deny lists of all capabilities are merged into one file scope, built with the
    // user's home folder.
    std::vector<std::string> allow, deny;
    for (const auto& capability : context_.capabilities) {
        allow.insert(allow.end(), capability.fs_allow.begin(), capability.fs_allow.end());
        deny.insert(deny.end(), capability.fs_deny.begin(), capability.fs_deny.end());
    }
    scope_ = std::make_unique<FsScope>(std::move(allow), std::move(deny), home_folder());
    automation_ = automation_requested();
    // Only views of Own windows may use our scheme; a view with no recorded window is refused.
    scheme_gate_ = [this](WebKitWebView* view) {
        auto window = window_of_view(view);
        return window && window->kind() == WindowKind::Own;
    };
    automation_view_ = [this]() -> WebKitWebView* {
        // WebDriver drives the window that the configuration opened first;
        // its session may start before the loop has opened it.
        if (automation_view_given_ || context_.config.windows.empty() || !open_configured_windows()) return nullptr;
        auto window = std::static_pointer_cast<AppWindow>(find_window(context_.config.windows.front().label));
        if (!window) return nullptr;
        automation_view_given_ = true;
        return window->view();
    };
    receiver_ = [this](WebKitUserContentManager* manager, std::string text, std::unique_ptr<Responder> responder) {
        // A responder that goes unanswered tells the page so as it is freed.
        guarded("command request", [&] { receive(manager, std::move(text), std::move(responder)); });
    };
    token_source_ = [this](WebKitUserContentManager* manager) { return issue_page_token(manager); };
    byte_receiver_ = [this](ByteRequest request, std::unique_ptr<Responder> responder) {
        guarded("byte request", [&] { receive_bytes(std::move(request), std::move(responder)); });
    };
    // The extension folder must exist before the web context, which is given its path or none;
    // keeping the object keeps the folder for the app's life.
    extension_folder_ = std::make_unique<ExtensionFolder>(web_extension_module);
    // Members are passed by address, so the web context reads them through this GtkApp for as long
    // as it uses them.
    web_context_ = make_web_context({&context_.config, context_.assets, &scheme_gate_, automation_, &automation_view_,
                                     &byte_receiver_, extension_folder_->path()});
    set_default_icon(context_.default_icon);
    // Plugins are initialised after the web context exists, in list order, built-ins first.
    for (auto& plugin : plugins_) plugin->init(*this);
}

bool GtkApp::open_configured_windows() {
    if (configured_windows_opened_) return true;
    // Set before opening, so a second call, from the idle or from automation_view_, opens nothing
    // again.
    configured_windows_opened_ = true;
    for (const auto& config : context_.config.windows) {
        // Windows configured with create off are skipped here.
        if (!config.create) continue;
        // The configured url is taken relative to our origin: a url of index.html becomes
        // own_origin followed by "/index.html".
        auto opened = open_window({config.label, std::string(own_origin) + "/" + config.url, config.title, config.width,
                                   config.height, config.resizable, config.drag_drop_enabled, WindowKind::Own, nullptr});
        if (!opened) {
            std::fprintf(stderr, "error: cannot create the window `%s`: %s\n", config.label.c_str(),
                         opened.error().c_str());
            // run returns this exit code once gtk_main has stopped.
            exit_code_ = 101;
            gtk_main_quit();
            return false;
        }
    }
    return true;
}

int GtkApp::run() {
    // Windows open from the loop's first idle, not here, so they are created with gtk_main already
    // running.
    g_idle_add(
        [](gpointer data) -> gboolean {
            guarded("opening the windows", [&] { static_cast<GtkApp*>(data)->open_configured_windows(); });
            return G_SOURCE_REMOVE;
        },
        this);
    gtk_main();
    return exit_code_;
}

std::shared_ptr<Window> GtkApp::find_window(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

// A copy taken under the lock: windows opened or closed afterwards are not in it.
std::vector<std::shared_ptr<PluginWindow>> GtkApp::windows() {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::shared_ptr<PluginWindow>> open;
    for (const auto& [label, window] : windows_) open.push_back(window);
    return open;
}

std::expected<std::shared_ptr<Window>, std::string> GtkApp::create_window(RemoteWindowOptions options) {
    using Result = std::expected<std::shared_ptr<Window>, std::string>;
    // Runs on the UI thread and blocks the caller until it is done; capturing options by reference
    // holds because the call waits.
    return run_on_ui_and_wait<Result>([&]() -> Result {
        auto opened = open_window({options.label, options.url, options.title, options.inner_width,
                                   options.inner_height, options.resizable, false, WindowKind::Remote,
                                   options.on_navigation});
        if (!opened) return std::unexpected(opened.error());
        return std::shared_ptr<Window>(*opened);
    });
}

// A linear search of the map; null when the view belongs to no recorded window.
std::shared_ptr<AppWindow> GtkApp::window_of_view(WebKitWebView* view) {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, window] : windows_)
        if (window->view() == view) return window;
    return nullptr;
}

std::shared_ptr<AppWindow> GtkApp::window_of_manager(WebKitUserContentManager* manager) {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, window] : windows_)
        if (window->view() && webkit_web_view_get_user_content_manager(window->view()) == manager) return window;
    return nullptr;
}

std::expected<std::shared_ptr<AppWindow>, std::string> GtkApp::open_window(WindowSpec spec) {
    // Labels are unique: a second window with the same label is refused before anything is made.
    if (find_window(spec.label)) return std::unexpected("a window with the label `" + spec.label + "` already exists");
    auto window = std::make_shared<AppWindow>(spec.label, spec.kind, std::move(spec.navigation_hook));
    bool own = spec.kind == WindowKind::Own;
    // Remote pages get a content manager of their own: no bridge, no scripts.
    WebKitUserContentManager* manager =
        own ? make_bridge_content_manager(page_scripts_, &receiver_, &token_source_) : webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "user-content-manager", manager, "is-controlled-by-automation",
                                              automation_, nullptr));
    // The view holds its own reference to the manager, so the local one is dropped.
    g_object_unref(manager);
    // 2D canvases are drawn on the CPU. On the GPU (or its software stand-in where there is
    // none) every canvas keeps a second copy of its pixels and each serialisation reads
    // them back: measured with large images, twice the memory and time.
    webkit_settings_set_enable_2d_canvas_acceleration(webkit_web_view_get_settings(view), FALSE);
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(widget), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(widget), spec.width, spec.height);
    gtk_window_set_resizable(GTK_WINDOW(widget), spec.resizable);
    window->attach(widget, view, spec.url);

    // One link serves every signal of this window; free_link deletes it when the destroy
    // connection is released.
    auto* link = new WindowLink{weak_from_this(), window, context_.config.product_name};
    auto free_link = [](gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); };
    g_signal_connect_data(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                              auto* link = static_cast<WindowLink*>(data);
                              guarded("window destroyed", [&] {
                                  // Only while the app still exists; it then drops the window from
                                  // the map and may end the loop.
                                  if (auto app = link->app.lock()) app->window_destroyed(link->window);
                              });
                          }),
                          link, free_link, GConnectFlags(0));
    g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         guarded("close request", [&] {
                             static_cast<WindowLink*>(data)->window->notify(WindowEventKind::CloseRequested);
                         });
                         // FALSE lets GTK go on to destroy the window after the close request has
                         // been announced.
                         return FALSE;
                     }),
                     link);
    // window.close() from the page closes the window as its button would.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         guarded("window close", [&] { static_cast<WindowLink*>(data)->window->close_now(); });
                     }),
                     link);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_policy), link);
    // Every view hears the byte path's messages: whose may be taken is
    // judged when one comes.
    g_signal_connect(view, "user-message-received",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer data) -> gboolean {
                         auto* app = static_cast<GtkApp*>(data);
                         bool ours = false;
                         // Returns whether the message belonged to the byte path; FALSE leaves it
                         // to other handlers, and an exception counts as not ours.
                         guarded("byte message", [&] { ours = serve_byte_message(view, message, app->byte_receiver_); });
                         return ours;
                     }),
                     this);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         auto* link = static_cast<WindowLink*>(data);
                         // Hands the termination reason to the window to recover its page, with
                         // the product name.
                         guarded("page recovery", [&] { link->window->recover_page(reason, link->product_name); });
                     }),
                     link);
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         return nullptr;  // pages open no windows of their own
                     }),
                     nullptr);
    if (own) {
        g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), link);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             // Only a committed load counts as a new page; all other load events
                             // are ignored.
                             if (event != WEBKIT_LOAD_COMMITTED) return;
                             guarded("page load", [&] { static_cast<WindowLink*>(data)->window->new_page(); });
                         }),
                         link);
        if (spec.drag_drop) {
            // Weak, so the drop callbacks, which the view keeps, do not keep the window alive.
            std::weak_ptr<AppWindow> weak = window;
            attach_file_drops(view, {[weak](const nlohmann::json& event) {
                                         guarded("drop event", [&] {
                                             if (auto w = weak.lock()) w->emit("drag-drop", event);
                                         });
                                     },
                                     [this](const std::vector<std::filesystem::path>& paths) {
                                         guarded("dropped files", [&] {
                                             // drop_handlers_ run before the page is sent the drop
                                             // event, so they have seen the paths first.
                                             for (const auto& handler : drop_handlers_) handler(paths);
                                         });
                                     }});
        }
    }
    {
        std::lock_guard lock(windows_mutex_);
        // Inserted only after every signal is connected and before the window handlers run.
        windows_[spec.label] = window;
    }
    // Handlers registered through on_own_windows see each Own window before it is shown and starts
    // loading.
    if (own)
        for (const auto& handler : window_handlers_) handler(window);
    gtk_widget_show_all(widget);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    webkit_web_view_load_uri(view, spec.url.c_str());
    return window;
}

void GtkApp::on_own_windows(WindowHandler handler) {
    // Open Own windows are handed to the handler at once, then it is kept for later ones; the list
    // is copied under the lock and the handler runs outside it.
    std::vector<std::shared_ptr<AppWindow>> open;
    {
        std::lock_guard lock(windows_mutex_);
        for (const auto& [label, window] : windows_)
            if (window->kind() == WindowKind::Own) open.push_back(window);
    }
    for (const auto& window : open) handler(window);
    window_handlers_.push_back(std::move(handler));
}

void GtkApp::window_destroyed(const std::shared_ptr<AppWindow>& window) {
    bool last;
    {
        std::lock_guard lock(windows_mutex_);
        // Erased only when the map still holds this very window, so a newer window under the same
        // label is kept.
        if (auto it = windows_.find(window->label()); it != windows_.end() && it->second == window) windows_.erase(it);
    }
    // After the window leaves the map, its view's page token is forgotten and the window marked
    // destroyed.
    page_tokens_.forget(window->view());
    window->mark_destroyed();
    {
        std::lock_guard lock(windows_mutex_);
        last = windows_.empty();
    }
    // Closing the last window ends gtk_main, and run then returns exit_code_.
    if (last) gtk_main_quit();
}

gboolean GtkApp::on_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer data) {
    try {
        return decide_policy(view, decision, type, data);
    } catch (...) {
        // A navigation nobody could judge does not happen.
        report_escaped("navigation policy");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

gboolean GtkApp::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    // Decisions other than navigation and new windows go to WebKit's default by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // New-window requests are always ignored; the create handler also returns no view.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto* link = static_cast<WindowLink*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool allowed;
    if (link->window->kind() == WindowKind::Own) {
        // Our windows, frames included, stay on our own pages.
        allowed = is_own_origin(uri);
    } else {
        // A Remote window may never load our own scheme, whatever its hook says. A null or
        // unparsable URI is not ours and goes to the hook as text, empty when null.
        GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
        bool ours = parsed && g_strcmp0(g_uri_get_scheme(parsed), own_scheme) == 0;
        if (parsed) g_uri_unref(parsed);
        allowed = !ours && link->window->decide_navigation(uri ? uri : "") == NavigationDecision::Allow;
    }
    // FALSE lets WebKit's default decision stand, so the navigation goes ahead.
    if (allowed) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkApp::receive(WebKitUserContentManager* manager, std::string text, std::unique_ptr<Responder> responder) {
    // The window is found by the sender's content manager, and accepts_requests judges from that
    // window whether to take the request.
    auto window = window_of_manager(manager);
    if (!accepts_requests(window)) {
        responder->reject(not_accepted);
        return;
    }
    // The page is not trusted with depth either: a value nested without bound
    // would make later copies and writes of the arguments recurse that deep.
    auto parsed = core::parse_json_text(text);
    // A parse failure becomes null JSON, which the next check rejects as malformed.
    nlohmann::json request = parsed ? std::move(*parsed) : nlohmann::json();
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        responder->reject("malformed command request");
        return;
    }
    std::string name = request["cmd"].get<std::string>();
    // Missing args become an empty object; present args are moved out as they are, of whatever
    // JSON type.
    nlohmann::json args = request.contains("args") ? std::move(request["args"]) : nlohmann::json::object();
    // A dot marks a plugin command: "fs.read" goes to the plugin named fs.
    if (name.find('.') != std::string::npos) {
        route_plugin_call(window, std::move(name), std::move(args), std::move(responder));
        return;
    }
    // Plain names go to the handler given to AppBuilder, with the responder and a shared pointer
    // to the app.
    CommandRequest command{name, std::move(args), std::move(responder), shared_from_this()};
    bool handled = false;
    try {
        // The handler returns whether it knew the command; if it took the responder, the null
        // checks below send no second answer.
        handled = handler_ && handler_(command);
    } catch (...) {
        if (command.responder) command.responder->reject(failure_text(name));
        return;
    }
    if (!handled && command.responder) command.responder->reject("Command " + name + " not found");
}

void GtkApp::route_plugin_call(const std::shared_ptr<AppWindow>& window, std::string name, nlohmann::json args,
                               std::unique_ptr<Responder> responder,
                               std::optional<ByteBody> body) {
    // Refused unless the capabilities grant this command to the calling window's label.
    if (!capability_grants(context_.capabilities, window->label(), true, name)) {
        responder->reject("Command " + name + " is not allowed for window " + window->label());
        return;
    }
    auto dot = name.find('.');
    std::string prefix = name.substr(0, dot);
    // The call gets the name after the first dot and the full name as well: "fs.read" gives read
    // and fs.read.
    PluginCall call{name.substr(dot + 1), name, std::move(args), std::move(responder), window, std::move(body)};
    for (auto& plugin : plugins_) {
        if (plugin->name() != prefix) continue;
        try {
            // handle returns whether it took the command; an exception is answered with the
            // failure text.
            if (plugin->handle(call)) return;
        } catch (...) {
            if (call.responder) call.responder->reject(failure_text(name));
            return;
        }
        // A matching plugin that declines ends the search, so the command is then answered as not
        // found.
        break;
    }
    if (call.responder) call.responder->reject("Command " + name + " not found");
}

}  // namespace kelvadra::shell::gtk
