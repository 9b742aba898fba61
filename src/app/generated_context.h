#pragma once
// The application context made from the data compiled into the program:
// configuration, capability, default window icon and page files.

#include <expected>
#include <string>

#include "shell/app_context.h"

namespace kelvadra::app {

std::expected<shell::AppContext, std::string> build_generated_context(shell::PageFileTable assets);

}  // namespace kelvadra::app
