#pragma once
// The native message box: owned by its window, one confirming button, and
// shown without holding up the caller.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace kelvadra::shell::gtk {

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text,
                      std::function<void()> on_closed = {});

}  // namespace kelvadra::shell::gtk
