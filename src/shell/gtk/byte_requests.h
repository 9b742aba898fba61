#pragma once
// The byte path of the bridge: a plugin command sent as a request of our
// own scheme, so that file contents and pixels cross as they are, in a
// request's body and an answer's stream, instead of as base64 inside JSON
// inside a script. The relay sends them; who may is the receiver's to judge.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/byte_body.h"
#include "shell/command_request.h"

namespace kelvadra::shell::gtk {

// The path of our origin that takes byte requests, and their headers: the
// page's token, the command and its arguments (JSON, percent-encoded), and
// whether the body carries bytes (an empty body may be no body at all).
inline constexpr const char* byte_request_path = "/__bridge/bytes";
inline constexpr const char* page_token_header = "X-Kelvadra-Page";
inline constexpr const char* command_header = "X-Kelvadra-Command";
inline constexpr const char* args_header = "X-Kelvadra-Args";
inline constexpr const char* body_header = "X-Kelvadra-Body";

// More is refused before it is read: no file the page writes and no image
// it hands over comes near it.
inline constexpr std::uint64_t max_request_body = 256ull * 1024 * 1024;

using RequestBody = std::optional<ByteBody>;

struct ByteRequest {
    WebKitWebView* view;
    std::string token;
    std::string command;
    nlohmann::json args;
    // Reads the body (none when the request says it carries none). Left to
    // the receiver, so that nothing is read for a sender it refuses; call it
    // only while the receiver runs.
    std::function<std::expected<RequestBody, std::string>()> take_body;
};

using ByteReceiver = std::function<void(ByteRequest request, std::unique_ptr<Responder> responder)>;

// UI thread. Takes the request apart and hands it to the receiver with a
// responder that answers it; a malformed request is answered here.
void serve_byte_request(WebKitURISchemeRequest* request, const ByteReceiver& receiver);

}  // namespace kelvadra::shell::gtk
