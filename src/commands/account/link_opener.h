#pragma once
// Opening a web link in the user's default browser.

#include <expected>
#include <string>

namespace kelvadra::commands {

// The desktop's default-browser opener.
inline constexpr const char* kDefaultLinkOpener = "xdg-open";

// As open_external_url, with `opener` (a program looked up in PATH, or a
// path) receiving the link as its one argument. No shell is involved and
// the browser is not waited for.
std::expected<void, std::string> open_link_with(const std::string& opener, std::string url);

}  // namespace kelvadra::commands
