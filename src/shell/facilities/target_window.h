#pragma once
// The window a window or web-view command is about: the one its optional
// "label" argument names, else the caller's own.

#include <expected>
#include <memory>
#include <string>

#include "shell/plugin.h"

namespace kelvadra::shell {

std::expected<std::shared_ptr<PluginWindow>, std::string> target_window(PluginHost& host, const PluginCall& call);

}  // namespace kelvadra::shell
