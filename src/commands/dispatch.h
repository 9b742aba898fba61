#pragma once

#include "shell/command_request.h"

namespace kelvadra::commands {

// The application's command table. See shell::CommandHandler.
bool dispatch_command(shell::CommandRequest& request);

}  // namespace kelvadra::commands
