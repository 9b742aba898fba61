/*
 * A "webview" plugin that reports where the web view sits in its window and how large it is,
 * toggles its inspector, and lists the windows that still have a view. init must run before
 * handle, since every path but list goes through host_ and list uses it too. GTK reports these
 * sizes in logical units, which are multiplied by the widget's scale factor to give physical
 * pixels.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/facilities/facilities.h"
#include "shell/facilities/target_window.h"

namespace kelvadra::shell {

namespace {

// Each window holds one web view under the window's label. Positions are
// within the window, in physical pixels like the window's own.
class WebviewFacility final : public Plugin {
public:
    std::string name() const override { return "webview"; }

    void init(PluginHost& host) override { host_ = &host; }

    bool handle(PluginCall& call) override {
        if (call.command == "list") return list(call);
        if (call.command != "position" && call.command != "size" && call.command != "toggle_devtools") return false;
        auto window = target_window(*host_, call);
        if (!window) return reject_call(call, window.error());
        WebKitWebView* view = (*window)->native_view();
        if (!view) return reject_call(call, "the web view is gone");
        GtkWidget* widget = GTK_WIDGET(view);
        // With a scale of 2, a view at logical (10, 20) sized 400×300 is reported at (20, 40) and
        // 800×600.
        int scale = gtk_widget_get_scale_factor(widget);
        if (call.command == "position") {
            int x = 0, y = 0;
            // Gives the view's origin relative to its toplevel window.
            gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
            return resolve_call(call, {{"x", x * scale}, {"y", y * scale}});
        }
        if (call.command == "size") {
            return resolve_call(call, {{"width", gtk_widget_get_allocated_width(widget) * scale},
                                       {"height", gtk_widget_get_allocated_height(widget) * scale}});
        }
        toggle_devtools(view);
        return resolve_call(call, nullptr);
    }

private:
    bool list(PluginCall& call) {
        nlohmann::json views = nlohmann::json::array();
        for (const auto& window : host_->windows())
            if (window->native_view()) views.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
        return resolve_call(call, views);
    }

    // The inspector needs the view's developer extras, which are off until
    // someone asks for the tools.
    static void toggle_devtools(WebKitWebView* view) {
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        if (!webkit_settings_get_enable_developer_extras(settings))
            webkit_settings_set_enable_developer_extras(settings, TRUE);
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        // An inspector that has its own web view is taken as open and is closed; otherwise it is
        // shown.
        if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
        else webkit_web_inspector_show(inspector);
    }

    PluginHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_webview_facility() { return std::make_unique<WebviewFacility>(); }

}  // namespace kelvadra::shell
