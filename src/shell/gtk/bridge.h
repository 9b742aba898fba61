#pragma once
// The command bridge of our own pages: a message handler in an isolated
// script world, a relay into it for top frames of our origin, and the page's
// side of the bridge in the main world.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/command_request.h"

namespace kelvadra::shell::gtk {

inline constexpr const char* bridge_world = "kelvadra-bridge";

// Receives one request: the content manager it came through (one per web
// view), the request's text and its answer.
using BridgeReceiver =
    std::function<void(WebKitUserContentManager* manager, std::string text, std::unique_ptr<Responder> responder)>;

// A content manager with the bridge and the given main-world start-up
// scripts (added after the bridge's own). The receiver must outlive it.
WebKitUserContentManager* make_bridge_content_manager(const std::vector<std::string>& page_scripts,
                                                      BridgeReceiver* receiver);

}  // namespace kelvadra::shell::gtk
