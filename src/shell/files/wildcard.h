#pragma once

#include <string_view>

namespace kelvadra::shell {

// "*" stands for any run of characters (none included); all else is literal.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace kelvadra::shell
