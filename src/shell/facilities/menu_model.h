#pragma once
// Menus as the page builds them: a tree of nodes held by resource id. The
// tree is a description; the GTK side builds widgets from it wherever a
// menu is shown (a window's menu bar, a pop-up) and builds them again when
// the tree changes, so one menu can be shown in several windows at once.
// UI thread only.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/facilities/image.h"
#include "shell/plugin.h"

namespace kelvadra::shell {

enum class MenuKind { Menu, Submenu, Item, Check, Separator };

// What an item of the default menu does itself instead of telling the page.
enum class MenuAction { None, Undo, Redo, Cut, Copy, Paste, SelectAll };

struct MenuNode final : Resource {
    MenuKind kind = MenuKind::Item;
    std::string id;  // reported to the page when the item is activated
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator;      // as GTK reads it: "<Control><Shift>s"; empty for none
    std::shared_ptr<Image> icon;  // items only
    MenuAction action = MenuAction::None;
    std::vector<std::shared_ptr<MenuNode>> children;  // menus and submenus only
    ResourceId rid = 0;  // the id the page last got for this node
};

// "menu", "submenu", "item", "check", "separator".
std::optional<MenuKind> menu_kind_named(const std::string& name);
std::string menu_kind_name(MenuKind kind);
bool has_children(MenuKind kind);

// Turns "CmdOrCtrl+Shift+S", "Ctrl+Q", "Alt+F4" into GTK's form
// ("<Control><Shift>s"); an error names what it cannot read.
std::expected<std::string, std::string> parse_accelerator(const std::string& text);

// Whether `node` is `within` or somewhere below it.
bool menu_contains(const MenuNode& within, const MenuNode& node);
// Depth first, `menu` itself excluded.
std::shared_ptr<MenuNode> find_menu_item(const MenuNode& menu, const std::string& id);

// A menu with an "Edit" submenu of the editing commands.
std::shared_ptr<MenuNode> default_menu();

// Where menus are shown; the GTK side in the application, a fake in tests.
class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    // A window of our own that has opened; it gets the application menu.
    virtual void window_opened(const std::shared_ptr<PluginWindow>& window) = 0;
    virtual std::expected<void, std::string> set_window_menu(const std::shared_ptr<PluginWindow>& window,
                                                             std::shared_ptr<MenuNode> menu) = 0;
    // The menu of every window of our own that has no menu of its own.
    virtual void set_app_menu(std::shared_ptr<MenuNode> menu) = 0;
    // At a point of the window's web view (logical pixels), or at the pointer.
    virtual std::expected<void, std::string> popup(const std::shared_ptr<PluginWindow>& window,
                                                   std::shared_ptr<MenuNode> menu,
                                                   std::optional<std::pair<double, double>> at) = 0;
    // Something in a shown tree has changed.
    virtual void refresh() = 0;
};

}  // namespace kelvadra::shell
