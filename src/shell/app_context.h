#pragma once
// What the framework needs from the application to build it: the
// configuration, the capabilities and the page files.

#include <vector>

#include "shell/app_config.h"
#include "shell/capability.h"
#include "shell/page_files.h"

namespace kelvadra::shell {

struct AppContext {
    AppConfig config;
    std::vector<Capability> capabilities;
    WindowIcon default_icon;
    PageFileTable assets;
};

}  // namespace kelvadra::shell
