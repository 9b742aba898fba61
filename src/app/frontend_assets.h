#pragma once

#include "shell/page_files.h"

namespace kelvadra::app {

// The built page's files, compressed when the program is built.
extern const shell::PageFileTable FRONTEND_ASSETS;

}  // namespace kelvadra::app
