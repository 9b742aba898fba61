#pragma once

#include <string>

namespace kelvadra::shell {

// The user's home folder: HOME when set, else the passwd entry.
std::string home_folder();

}  // namespace kelvadra::shell
