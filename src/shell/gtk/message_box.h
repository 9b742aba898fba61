#pragma once
// The native message box: owned by its window, one confirming button, and
// shown without holding up the caller.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <string>

namespace kelvadra::shell::gtk {

// How much of a text the box's label shows; the label's layout is what
// makes a long text slow, so a longer text is cut there.
inline constexpr std::size_t shown_characters = 600;
inline constexpr std::size_t shown_lines = 12;

// The head of `text` (valid UTF-8) within the limits above, ending in "…"
// when something was cut; the text itself when it fits.
std::string shown_part(const std::string& text);

// Any text is shown: bytes that are not UTF-8 show as replacement characters.
// A cut text stays whole, selectable, in a scrolled view under an expander.
void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text,
                      std::function<void()> on_closed = {});

}  // namespace kelvadra::shell::gtk
