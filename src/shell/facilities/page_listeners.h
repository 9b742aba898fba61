#pragma once
// Page listeners as the event and app facilities take them: "event" names
// what to listen for, an optional "handler" channel receives it (else the
// page-wide event does), "id" names the listener to remove.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"

namespace kelvadra::shell {

// Letters, digits, `-`, `/`, `:` and `_`: names that pages and native code share.
std::expected<std::string, std::string> event_name_arg(const nlohmann::json& args, const std::string& key,
                                                       const std::string& command);

// The listener id. Listeners live under `scope` + the event's name.
bool add_page_listener(PluginCall& call, const std::string& scope);
bool remove_page_listener(PluginCall& call, const std::string& scope);

}  // namespace kelvadra::shell
