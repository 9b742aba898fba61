#pragma once
// Program start-up: the application is assembled, its context is built on a
// thread of its own, and the event loop runs until the last window closes.

#include <expected>
#include <string>

#include "shell/app_context.h"
#include "shell/application.h"

namespace kelvadra::app {

using ContextBuilder = std::expected<shell::AppContext, std::string> (*)(shell::PageFileTable assets);

// Builds the context with `build` on a thread with an 8 MiB stack, then the
// application from `builder`, and runs it. Returns the exit code; fatal
// start-up errors end the process with exit code 101.
int start(shell::AppBuilder builder, shell::PageFileTable assets, ContextBuilder build);

}  // namespace kelvadra::app
