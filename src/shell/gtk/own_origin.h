#pragma once
// Our own origin: the scheme that serves the page files. GLib only, so that
// the web process extension shares the test.

namespace kelvadra::shell::gtk {

inline constexpr const char* own_scheme = "kelvadra";
inline constexpr const char* own_origin = "kelvadra://localhost";
bool is_own_origin(const char* uri);

}  // namespace kelvadra::shell::gtk
