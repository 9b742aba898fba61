#pragma once

#include <memory>

#include "shell/plugin.h"

namespace kelvadra::shell {

// "dialog.*": the file and folder picker and the message box; its start-up script
// turns window.alert into the message box and window.confirm into the
// confirm command.
std::unique_ptr<Plugin> make_dialog_plugin();

}  // namespace kelvadra::shell
