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
#include "shell/resource_table.h"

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
    // Menus and submenus only; changed through insert_menu_items and
    // erase_menu_item, which keep `parents` in step.
    std::vector<std::shared_ptr<MenuNode>> children;
    // The nodes that hold this one, once for each place among their children.
    std::vector<MenuNode*> parents;
    ResourceId rid = 0;  // the id the page last got for this node

    MenuNode() = default;
    MenuNode(const MenuNode&) = delete;
    MenuNode& operator=(const MenuNode&) = delete;
    // Frees the nodes below without recursing, however deep they nest.
    ~MenuNode() override;
};

// "menu", "submenu", "item", "check", "separator".
std::optional<MenuKind> menu_kind_named(const std::string& name);
std::string menu_kind_name(MenuKind kind);
bool has_children(MenuKind kind);

// Turns "CmdOrCtrl+Shift+S", "Ctrl+Q", "Alt+F4" into GTK's form
// ("<Control><Shift>s"); an error names what it cannot read.
std::expected<std::string, std::string> parse_accelerator(const std::string& text);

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
