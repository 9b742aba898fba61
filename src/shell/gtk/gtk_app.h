#pragma once
// The GTK back end of the application: windows by label, the bridge's
// routing of requests, and the services that plugins and commands use.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>

#include "shell/application.h"
#include "shell/gtk/app_window.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/extension_folder.h"
#include "shell/gtk/byte_requests.h"
#include "shell/gtk/page_tokens.h"
#include "shell/gtk/web_context.h"

namespace kelvadra::shell::gtk {

class GtkApp final : public Application, public AppHandle, public PluginHost,
                     public std::enable_shared_from_this<GtkApp> {
public:
    GtkApp(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler);
    ~GtkApp() override;

    void start();  // UI thread, before run: web context, plugins

    // Application
    int run() override;

    // AppHandle
    std::shared_ptr<Window> find_window(const std::string& label) override;
    std::expected<std::shared_ptr<Window>, std::string> create_window(RemoteWindowOptions options) override;

    // PluginHost
    const AppConfig& config() const override { return context_.config; }
    FsScope& fs_scope() override { return *scope_; }
    std::vector<std::shared_ptr<PluginWindow>> windows() override;
    void add_page_script(std::string source) override { page_scripts_.push_back(std::move(source)); }
    void on_files_dropped(DropHandler handler) override { drop_handlers_.push_back(std::move(handler)); }
    void on_own_windows(WindowHandler handler) override;

private:
    struct WindowSpec {
        std::string label, url, title;
        int width, height;
        bool resizable, drag_drop;
        WindowKind kind;
        NavigationHook navigation_hook;
    };
    std::expected<std::shared_ptr<AppWindow>, std::string> open_window(WindowSpec spec);
    // Opens the windows the configuration marks for creation, once.
    bool open_configured_windows();
    void window_destroyed(const std::shared_ptr<AppWindow>& window);
    std::shared_ptr<AppWindow> window_of_view(WebKitWebView* view);
    std::shared_ptr<AppWindow> window_of_manager(WebKitUserContentManager* manager);
    void receive(WebKitUserContentManager* manager, std::string text, std::unique_ptr<Responder> responder);
    void route_plugin_call(const std::shared_ptr<AppWindow>& window, std::string name, nlohmann::json args,
                           std::unique_ptr<Responder> responder,
                           std::optional<ByteBody> body = std::nullopt);
    // Whether the window's page may send requests now: a window of our own
    // that shows our own origin (the request itself says nothing of that).
    static bool accepts_requests(const std::shared_ptr<AppWindow>& window);
    // The byte path (gtk_app_bytes.cpp): the relay's token, then its requests.
    std::string issue_page_token(WebKitUserContentManager* manager);
    void receive_bytes(ByteRequest request, std::unique_ptr<Responder> responder);
    static gboolean on_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data);
    static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data);

    AppContext context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;
    std::unique_ptr<FsScope> scope_;
    std::vector<std::string> page_scripts_;
    std::vector<DropHandler> drop_handlers_;
    std::vector<WindowHandler> window_handlers_;
    bool automation_ = false;
    std::unique_ptr<ExtensionFolder> extension_folder_;  // removed as the app ends
    WebKitWebContext* web_context_ = nullptr;
    SchemeGate scheme_gate_;
    AutomationViewSource automation_view_;
    BridgeReceiver receiver_;
    PageTokens page_tokens_;  // UI thread only
    PageTokenSource token_source_;
    ByteReceiver byte_receiver_;
    bool automation_view_given_ = false;
    bool configured_windows_opened_ = false;
    int exit_code_ = 0;

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<AppWindow>> windows_;
};

}  // namespace kelvadra::shell::gtk
