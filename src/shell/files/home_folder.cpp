/*
 * Finds the home folder: HOME when it is set and non-empty, otherwise the passwd entry for the
 * real user, otherwise "/".
 */
#include "shell/files/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvadra::shell {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

}  // namespace kelvadra::shell
