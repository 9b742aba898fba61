#pragma once
// Walks over menu trees. A submenu may sit in several places, so a tree has
// far more paths than nodes: every walk here visits each node once, and
// none recurses, so neither how deep nor how shared the page makes a tree
// decides its cost.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/facilities/menu_model.h"

namespace kelvadra::shell {

// No real menu comes near these; they keep a page from building a tree that
// the GTK side could not show.
inline constexpr std::size_t max_menu_levels = 64;        // nodes on a chain from a menu down to an item
inline constexpr std::size_t max_menu_shown_items = 10000;  // items, separators and submenus a menu shows

// Whether `node` is `within` or somewhere below it.
bool menu_contains(const MenuNode& within, const MenuNode& node);
// Depth first, `menu` itself excluded.
std::shared_ptr<MenuNode> find_menu_item(const MenuNode& menu, const std::string& id);

// Puts `items` into `menu` at `position`, unless a tree that holds `menu`
// would then pass a limit above; the error says which.
std::expected<void, std::string> insert_menu_items(MenuNode& menu, std::size_t position,
                                                   const std::vector<std::shared_ptr<MenuNode>>& items);
// Takes the child at `position` out of `menu`.
std::shared_ptr<MenuNode> erase_menu_item(MenuNode& menu, std::size_t position);

}  // namespace kelvadra::shell
