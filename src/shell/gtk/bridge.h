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
#include "shell/gtk/byte_messages_protocol.h"

namespace kelvadra::shell::gtk {

// Receives one request: the content manager it came through (one per web
// view), the request's text and its answer.
using BridgeReceiver =
    std::function<void(WebKitUserContentManager* manager, std::string text, std::unique_ptr<Responder> responder)>;

// Makes a token for the byte path of the page that the manager's view shows
// now, or answers empty when that page may have none.
using PageTokenSource = std::function<std::string(WebKitUserContentManager* manager)>;

// A content manager with the bridge and the given main-world start-up
// scripts (added after the bridge's own). Receiver and token source must
// outlive it.
WebKitUserContentManager* make_bridge_content_manager(const std::vector<std::string>& page_scripts,
                                                      BridgeReceiver* receiver, PageTokenSource* tokens);

}  // namespace kelvadra::shell::gtk
