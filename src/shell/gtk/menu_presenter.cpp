/*
 * Turns menu trees into GTK menu bars for each window and into pop-ups, and ties each item's
 * activation back to its node and window. GtkMenuPresenter records the windows it shows menus for,
 * each with its own tree or none. show builds a fresh bar from that tree or from the application
 * menu and hands it, with its accelerator group, to the window. refresh rebuilds every bar on
 * idle. Items hold only weak references to their window and presenter, so an activation after the
 * window has gone does no more than update a check node's state.
 */
#include "shell/gtk/menu_presenter.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "shell/gtk/app_window.h"
#include "shell/gtk/callback_guard.h"

namespace kelvadra::shell::gtk {

namespace {

// Side in pixels of the square that item icons are scaled to fit: a 64×32 icon becomes 16×8.
constexpr int icon_side = 16;

// What an item's "activate" needs; freed with the signal connection.
struct Activation {
    std::weak_ptr<AppWindow> window;
    // Held strongly so the node lives as long as its GTK item's handler, even after the tree is
    // replaced; a check item's state is written back into it.
    std::shared_ptr<MenuNode> node;
    std::weak_ptr<MenuPresenter> presenter;
};

// What every item of one build shares: the target window, the presenter to refresh and, for menu
// bars, the group that binds shortcuts.
struct Build {
    std::weak_ptr<AppWindow> window;
    std::weak_ptr<MenuPresenter> presenter;
    GtkAccelGroup* accelerators;  // null in pop-ups: shortcuts are shown, not bound
};

// Maps an editing action to WebKit's editing command of the same meaning and runs it on the view;
// None runs nothing.
void run_editing(WebKitWebView* view, MenuAction action) {
    const char* command = nullptr;
    switch (action) {
    case MenuAction::Undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
    case MenuAction::Redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
    case MenuAction::Cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
    case MenuAction::Copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
    case MenuAction::Paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
    case MenuAction::SelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
    case MenuAction::None: return;
    }
    webkit_web_view_execute_editing_command(view, command);
}

void on_activate(GtkMenuItem* item, gpointer data) {
    guarded("menu item", [&] {
        auto* activation = static_cast<Activation*>(data);
        auto window = activation->window.lock();
        const auto& node = activation->node;
        // The check state is copied into the node before the window test, so a check item keeps
        // its state even when its window is gone.
        if (node->kind == MenuKind::Check) {
            node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
            if (auto presenter = activation->presenter.lock()) presenter->refresh();  // other places that show it
        }
        if (!window) return;
        // An item with an editing action runs it on the window's view and sends no event; only
        // items without one emit "menu-event" with their id.
        if (node->action != MenuAction::None) {
            if (window->view()) run_editing(window->view(), node->action);
            return;
        }
        window->emit("menu-event", node->id);
    });
}

// Builds the item widget and reports through label the widget that shows its text, so build_item
// can show a shortcut on it; check items ignore any icon.
GtkWidget* labelled_item(const MenuNode& node, GtkWidget** label) {
    if (node.kind == MenuKind::Check) {
        GtkWidget* item = gtk_check_menu_item_new_with_label(node.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
        *label = gtk_bin_get_child(GTK_BIN(item));
        return item;
    }
    if (!node.icon) {
        GtkWidget* item = gtk_menu_item_new_with_label(node.text.c_str());
        *label = gtk_bin_get_child(GTK_BIN(item));
        return item;
    }
    const auto& icon = *node.icon;
    // The icon is read as tightly packed 8-bit RGBA rows of width * 4 bytes; the pixbuf keeps its
    // own reference to the bytes, so ours is dropped next.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* full = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height),
                                                int(icon.width) * 4);
    g_bytes_unref(bytes);
    // Fitted into the icon square, keeping its proportions.
    const double scale = double(icon_side) / std::max(icon.width, icon.height);
    GdkPixbuf* small = gdk_pixbuf_scale_simple(full, std::max(1, int(icon.width * scale + 0.5)),
                                               std::max(1, int(icon.height * scale + 0.5)), GDK_INTERP_BILINEAR);
    g_object_unref(full);
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(small), FALSE, FALSE, 0);
    // The image widget holds its own reference to the scaled pixbuf.
    g_object_unref(small);
    *label = gtk_accel_label_new(node.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(*label), 0.0f);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(*label), item);
    gtk_box_pack_start(GTK_BOX(box), *label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    return item;
}

// Declared ahead because fill and build_item call each other to build nested submenus.
void fill(GtkMenuShell* shell, const MenuNode& menu, const Build& build);

GtkWidget* build_item(const std::shared_ptr<MenuNode>& node, const Build& build) {
    if (node->kind == MenuKind::Separator) return gtk_separator_menu_item_new();
    // Submenu items get no activate handler and no accelerator; their children are built with the
    // same Build.
    if (node->kind == MenuKind::Submenu) {
        GtkWidget* item = gtk_menu_item_new_with_label(node->text.c_str());
        GtkWidget* submenu = gtk_menu_new();
        fill(GTK_MENU_SHELL(submenu), *node, build);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        gtk_widget_set_sensitive(item, node->enabled);
        return item;
    }
    GtkWidget* label = nullptr;
    GtkWidget* item = labelled_item(*node, &label);
    gtk_widget_set_sensitive(item, node->enabled);
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    // Empty or unparsable accelerator text leaves key at 0, so nothing is bound or shown.
    if (!node->accelerator.empty()) gtk_accelerator_parse(node->accelerator.c_str(), &key, &modifiers);
    // Menu bars bind the shortcut in the group to the item's activate; pop-ups only display it on
    // the label, which only an accel label can do.
    if (key && build.accelerators)
        gtk_widget_add_accelerator(item, "activate", build.accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    else if (key && GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    // Each item owns one Activation, deleted by the closure's destroy notify when the item or its
    // handler goes.
    g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new Activation{build.window, node, build.presenter},
                          [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
    return item;
}

void fill(GtkMenuShell* shell, const MenuNode& menu, const Build& build) {
    for (const auto& child : menu.children) gtk_menu_shell_append(shell, build_item(child, build));
}

// Must be held by a shared_ptr, as make_menu_presenter does, because every build and idle callback
// takes weak_from_this.
class GtkMenuPresenter final : public MenuPresenter, public std::enable_shared_from_this<GtkMenuPresenter> {
public:
    void window_opened(const std::shared_ptr<PluginWindow>& window) override {
        // Only AppWindow windows get menus; any other window is ignored.
        auto own = std::dynamic_pointer_cast<AppWindow>(window);
        if (!own) return;
        forget_closed();
        // A new window starts with no menu of its own, so it shows the application menu when one
        // is set.
        windows_.push_back({own, nullptr});
        show(windows_.back());
    }

    std::expected<void, std::string> set_window_menu(const std::shared_ptr<PluginWindow>& window,
                                                     std::shared_ptr<MenuNode> menu) override {
        auto own = std::dynamic_pointer_cast<AppWindow>(window);
        // A window whose native window is gone is refused before it is recorded.
        if (!own || !own->native_window()) return std::unexpected("the window is closed");
        forget_closed();
        // Replaces the menu of a window already recorded; otherwise the window is added with this
        // menu.
        for (auto& shown : windows_) {
            if (shown.window.lock() != own) continue;
            shown.menu = std::move(menu);
            show(shown);
            return {};
        }
        windows_.push_back({own, std::move(menu)});
        show(windows_.back());
        return {};
    }

    void set_app_menu(std::shared_ptr<MenuNode> menu) override {
        app_menu_ = std::move(menu);
        show_all();
    }

    std::expected<void, std::string> popup(const std::shared_ptr<PluginWindow>& window, std::shared_ptr<MenuNode> menu,
                                           std::optional<std::pair<double, double>> at) override {
        auto own = std::dynamic_pointer_cast<AppWindow>(window);
        // Needs a realized view, because the pop-up is attached to it and positioned against its
        // GdkWindow.
        GtkWidget* view = own && own->view() ? GTK_WIDGET(own->view()) : nullptr;
        if (!view || !gtk_widget_get_window(view)) return std::unexpected("the window is closed");
        GtkWidget* popup = gtk_menu_new();
        // Sinks the floating reference so the pop-up stays ours until the idle callback below
        // destroys it and releases it.
        g_object_ref_sink(popup);
        // Built with no accelerator group, so shortcuts are only shown; activations still reach
        // this window and presenter.
        fill(GTK_MENU_SHELL(popup), *menu, {own, weak_from_this(), nullptr});
        gtk_menu_attach_to_widget(GTK_MENU(popup), view, nullptr);
        // An item is activated after its menu is deactivated: free it later.
        g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                             g_idle_add(
                                 [](gpointer data) -> gboolean {
                                     gtk_widget_destroy(GTK_WIDGET(data));
                                     // Drops the reference taken by g_object_ref_sink, ending the
                                     // pop-up's life.
                                     g_object_unref(data);
                                     return G_SOURCE_REMOVE;
                                 },
                                 shell);
                         }),
                         nullptr);
        gtk_widget_show_all(popup);
        if (at) {
            // A 1×1 rectangle at the given view coordinates, truncated: (120.7, 40.2) becomes
            // (120, 40); the menu's top-left corner goes there.
            GdkRectangle point{int(at->first), int(at->second), 1, 1};
            gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(view), &point, GDK_GRAVITY_NORTH_WEST,
                                   GDK_GRAVITY_NORTH_WEST, nullptr);
        } else {
            // With no position the menu opens at the pointer of the current event.
            gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
        }
        return {};
    }

    // Menu bars are built again once the current signal has returned; an
    // open pop-up keeps showing the tree as it was.
    void refresh() override {
        // Several refreshes before the idle runs collapse into one rebuild.
        if (refresh_pending_) return;
        refresh_pending_ = true;
        // The idle source owns a heap weak pointer that its destroy notify deletes, so a presenter
        // gone before the idle fires is skipped.
        auto* self = new std::weak_ptr<GtkMenuPresenter>(weak_from_this());
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                if (auto presenter = static_cast<std::weak_ptr<GtkMenuPresenter>*>(data)->lock()) {
                    // Cleared before rebuilding, so a refresh asked for during show_all schedules
                    // another pass.
                    presenter->refresh_pending_ = false;
                    presenter->show_all();
                }
                return G_SOURCE_REMOVE;
            },
            self, [](gpointer data) { delete static_cast<std::weak_ptr<GtkMenuPresenter>*>(data); });
    }

private:
    struct Shown {
        std::weak_ptr<AppWindow> window;
        std::shared_ptr<MenuNode> menu;  // the window's own, else the application menu
    };

    // Drops entries whose window is gone or has lost its native window; each pass runs it first,
    // so closed windows are never rebuilt.
    void forget_closed() {
        std::erase_if(windows_, [](const Shown& shown) {
            auto window = shown.window.lock();
            return !window || !window->native_window();
        });
    }

    // Builds a whole new bar and accelerator group on each call; when neither the window nor the
    // application has a menu, the window is handed no bar.
    void show(const Shown& shown) {
        auto window = shown.window.lock();
        if (!window) return;
        // The window's own menu takes precedence over the application menu.
        const auto& menu = shown.menu ? shown.menu : app_menu_;
        if (!menu) {
            window->set_menu_bar(nullptr, nullptr);
            return;
        }
        GtkAccelGroup* accelerators = gtk_accel_group_new();
        GtkWidget* bar = gtk_menu_bar_new();
        fill(GTK_MENU_SHELL(bar), *menu, {window, weak_from_this(), accelerators});
        window->set_menu_bar(bar, accelerators);
        g_object_unref(accelerators);  // the window holds it now
    }

    void show_all() {
        forget_closed();
        for (const auto& shown : windows_) show(shown);
    }

    // Windows in the order they were recorded, each with its own menu or null.
    std::vector<Shown> windows_;
    std::shared_ptr<MenuNode> app_menu_;
    bool refresh_pending_ = false;
};

}  // namespace

// Returned as a shared_ptr, which the weak_from_this calls in builds and refreshes rely on.
std::shared_ptr<MenuPresenter> make_menu_presenter() { return std::make_shared<GtkMenuPresenter>(); }

}  // namespace kelvadra::shell::gtk
