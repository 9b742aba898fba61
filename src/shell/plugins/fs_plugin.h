#pragma once

#include <memory>

#include "shell/plugin.h"

namespace kelvadra::shell {

// "fs.*": exists, mkdir, read_file, write_file, each within the scope. File
// contents cross the bridge as they are on the byte path, else as base64 text.
std::unique_ptr<Plugin> make_fs_plugin();

}  // namespace kelvadra::shell
