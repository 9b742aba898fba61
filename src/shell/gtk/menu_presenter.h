#pragma once
// Shows menu trees as GTK menus: a window's menu bar above its web view, and
// pop-ups. Activating an item sends the page of its window the event
// "menu-event" with the item's id; items of the default menu edit instead.

#include <memory>

#include "shell/facilities/menu_model.h"

namespace kelvadra::shell::gtk {

std::shared_ptr<MenuPresenter> make_menu_presenter();

}  // namespace kelvadra::shell::gtk
