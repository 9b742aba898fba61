#pragma once
// The byte path of the bridge over user messages: the web process
// extension sends a command with the page's token and its body in a sealed
// memory file; the answer's bytes come back the same way. The request goes
// to the same receiver as the scheme's byte requests, which judges it.

#include <webkit2/webkit2.h>

#include "shell/gtk/byte_requests.h"

namespace kelvadra::shell::gtk {

// UI thread. Takes the message apart and hands it to the receiver with a
// responder that replies to it; a malformed message is answered here.
// Returns false for a message that is not ours.
bool serve_byte_message(WebKitWebView* view, WebKitUserMessage* message, const ByteReceiver& receiver);

}  // namespace kelvadra::shell::gtk
