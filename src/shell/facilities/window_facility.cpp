/*
 * Answers a plugin's read-only questions about one GTK window and its display, and also toggles
 * maximising, with JSON results. handle first checks the yes/no checks in `questions` and then the
 * JSON-valued handlers in `queries`. It finds the target window through target_window and passes
 * that window's GtkWindow to the matching function. Positions and sizes leave in physical pixels:
 * each helper multiplies GDK's logical values by a scale factor first. init must run before
 * handle, because handle uses the host pointer that init stores.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <map>

#include "shell/facilities/facilities.h"
#include "shell/plugin_args.h"
#include "shell/facilities/target_window.h"

namespace kelvadra::shell {

namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

// Sizes and positions go out in physical pixels; GDK works in logical ones.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }
// Example: a logical point (100, 50) on a window with scale 2 goes out as {"x": 200, "y": 100}.
json position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
json size(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }

GdkDisplay* display_of(GtkWindow* window) { return gtk_widget_get_display(GTK_WIDGET(window)); }

// Gives JSON null for a missing monitor, so callers can pass a GDK lookup result straight in. The
// geometry is scaled by the monitor's own factor, not by the window's factor.
json describe(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    // A monitor with no model string gets a null name rather than an empty one.
    return {{"name", model ? json(model) : json()},
            {"position", position(area.x, area.y, scale)},
            {"size", size(area.width, area.height, scale)},
            {"scaleFactor", static_cast<double>(scale)}};
}

// Answers false, whatever state was asked for, while the widget has no GdkWindow.
bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return native && (gdk_window_get_state(native) & state) != 0;
}

// The window with what the window manager draws around it.
GdkRectangle frame_of(GtkWindow* window) {
    // Stays all zero when there is no GdkWindow, so outer position and outer size then answer
    // zeros.
    GdkRectangle frame{0, 0, 0, 0};
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_frame_extents(native, &frame);
    return frame;
}

// Dark when the application asks for the dark variant or when the theme's name ends in "-dark";
// light otherwise.
bool prefers_dark() {
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme, nullptr);
    bool dark = prefer_dark || (theme && g_str_has_suffix(theme, "-dark"));
    // g_object_get hands out a copy of the theme name, and that copy is freed here.
    g_free(theme);
    return dark;
}

// One entry per monitor, in the display's order; a display with no monitors gives an empty array.
Answer monitors(const PluginCall&, GtkWindow* window) {
    json list = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display_of(window)); ++i)
        list.push_back(describe(gdk_display_get_monitor(display_of(window), i)));
    return list;
}

// Null when the window has no GdkWindow yet, because GDK needs one to tell which monitor holds it.
Answer current_monitor(const PluginCall&, GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return describe(native ? gdk_display_get_monitor_at_window(display_of(window), native) : nullptr);
}

// The monitor that holds the point, or none.
Answer monitor_at_point(const PluginCall& call, GtkWindow* window) {
    // Reads "x" and then "y"; a missing or non-numeric value rejects the call and names that key.
    int point[2];
    const char* keys[] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        auto value = call.args.find(keys[i]);
        if (value == call.args.end() || !value->is_number())
            return std::unexpected(invalid_args(keys[i], call.wire_name, "expected a number"));
        // Far beyond any screen is as good as the edge of the number range.
        double given = std::clamp(value->get<double>(), -1e9, 1e9);
        // Converts physical to logical: x = 3000 with scale 2 becomes 1500. The clamp above keeps
        // the value inside int range before the cast.
        point[i] = static_cast<int>(given) / scale_of(window);
    }
    // GDK answers the nearest monitor for a point outside all of them.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display_of(window), point[0], point[1]);
    // The area stays empty when no monitor came back, so the inside test fails and the answer is
    // null.
    GdkRectangle area{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_geometry(monitor, &area);
    // The bounds are half-open: a monitor at x 0 with width 1920 holds 0 to 1919.
    bool inside = point[0] >= area.x && point[0] < area.x + area.width && point[1] >= area.y &&
                  point[1] < area.y + area.height;
    return describe(inside ? monitor : nullptr);
}

Answer cursor_position(const PluginCall&, GtkWindow* window) {
    // Uses the pointer of the display's default seat; with no pointer the answer is (0, 0).
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display_of(window)));
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return position(x, y, scale_of(window));
}

Answer inner_position(const PluginCall&, GtkWindow* window) {
    int x = 0, y = 0;
    // Gives the origin of the client area, without the frame; (0, 0) while there is no GdkWindow.
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_origin(native, &x, &y);
    return position(x, y, scale_of(window));
}

Answer outer_position(const PluginCall&, GtkWindow* window) {
    GdkRectangle frame = frame_of(window);
    return position(frame.x, frame.y, scale_of(window));
}

Answer inner_size(const PluginCall&, GtkWindow* window) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return size(width, height, scale_of(window));
}

Answer outer_size(const PluginCall&, GtkWindow* window) {
    GdkRectangle frame = frame_of(window);
    return size(frame.width, frame.height, scale_of(window));
}

Answer toggle_maximize(const PluginCall&, GtkWindow* window) {
    // Flips GTK's maximised flag on each call; the answer is JSON null.
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    return nullptr;
}

using Query = Answer (*)(const PluginCall& call, GtkWindow* window);
// Every handler receives the call, so that one like monitor_at_point can read its arguments.
const std::map<std::string, Query> queries = {
    {"monitors", monitors},
    {"current_monitor", current_monitor},
    {"primary_monitor",
     [](const PluginCall&, GtkWindow* w) -> Answer {
         return describe(gdk_display_get_primary_monitor(display_of(w)));
     }},
    {"monitor_at_point", monitor_at_point},
    {"cursor_position", cursor_position},
    {"inner_position", inner_position},
    {"outer_position", outer_position},
    {"inner_size", inner_size},
    {"outer_size", outer_size},
    {"scale_factor", [](const PluginCall&, GtkWindow* w) -> Answer { return static_cast<double>(scale_of(w)); }},
    {"theme", [](const PluginCall&, GtkWindow*) -> Answer { return prefers_dark() ? "dark" : "light"; }},
    {"title",
     [](const PluginCall&, GtkWindow* w) -> Answer {
         const char* title = gtk_window_get_title(w);
         // An unset title answers an empty string, not null.
         return title ? title : "";
     }},
    {"toggle_maximize", toggle_maximize},
};

using Question = bool (*)(GtkWindow* window);
// These checks need only the window, and each answer goes out as a JSON boolean.
const std::map<std::string, Question> questions = {
    {"is_fullscreen", [](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_FULLSCREEN); }},
    {"is_minimized", [](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ICONIFIED); }},
    {"is_maximized", [](GtkWindow* w) -> bool { return gtk_window_is_maximized(w); }},
    {"is_focused", [](GtkWindow* w) -> bool { return gtk_window_has_toplevel_focus(w); }},
    {"is_decorated", [](GtkWindow* w) -> bool { return gtk_window_get_decorated(w); }},
    {"is_resizable", [](GtkWindow* w) -> bool { return gtk_window_get_resizable(w); }},
    // GTK offers maximising to resizable windows and minimising to every
    // normal top-level window.
    {"is_maximizable", [](GtkWindow* w) -> bool { return gtk_window_get_resizable(w); }},
    {"is_minimizable", [](GtkWindow* w) { return gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL; }},
    {"is_closable", [](GtkWindow* w) -> bool { return gtk_window_get_deletable(w); }},
    {"is_visible", [](GtkWindow* w) -> bool { return gtk_widget_get_visible(GTK_WIDGET(w)); }},
    {"is_enabled", [](GtkWindow* w) -> bool { return gtk_widget_get_sensitive(GTK_WIDGET(w)); }},
    {"is_always_on_top", [](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ABOVE); }},
};

// Queries of one window (the caller's, or the one that "label" names) and of
// the display it is on. Nothing here changes a window but maximising.
class WindowFacility final : public Plugin {
public:
    std::string name() const override { return "window"; }

    // handle dereferences this pointer on every call, so init has to come first.
    void init(PluginHost& host) override { host_ = &host; }

    bool handle(PluginCall& call) override {
        // "windows" needs no target window: it lists the label of each window the host holds.
        if (call.command == "windows") {
            json labels = json::array();
            for (const auto& window : host_->windows()) labels.push_back(window->label());
            return resolve_call(call, labels);
        }
        auto query = queries.find(call.command);
        auto question = questions.find(call.command);
        // The command is in neither map, so false leaves the call unanswered here.
        if (query == queries.end() && question == questions.end()) return false;
        auto window = target_window(*host_, call);
        if (!window) return reject_call(call, window.error());
        GtkWindow* native = (*window)->native_window();
        // A window whose GtkWindow is gone is rejected rather than passed on as null.
        if (!native) return reject_call(call, "the window is gone");
        // Questions are tried first; when one matches, the query lookup is not used.
        if (question != questions.end()) return resolve_call(call, question->second(native));
        auto answer = query->second(call, native);
        // A query's error string rejects the call, and its JSON value resolves it.
        return answer ? resolve_call(call, *answer) : reject_call(call, answer.error());
    }

private:
    PluginHost* host_ = nullptr;
};

}  // namespace

// The class sits in an unnamed namespace, so this function is how other code gets the facility.
std::unique_ptr<Plugin> make_window_facility() { return std::make_unique<WindowFacility>(); }

}  // namespace kelvadra::shell
