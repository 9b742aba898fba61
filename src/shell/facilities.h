#pragma once
// The framework's own facilities, registered before any plugin.

#include <memory>

#include "shell/plugin.h"

namespace kelvadra::shell {

// "path.*": the home folder, join, base name.
std::unique_ptr<Plugin> make_path_facility();
// "event.*": page listeners of native events (the drag-and-drop events).
std::unique_ptr<Plugin> make_event_facility();
// "resources.close": frees what a resource id holds.
std::unique_ptr<Plugin> make_resources_facility();

}  // namespace kelvadra::shell
