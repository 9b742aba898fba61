#pragma once
// What the web-view framework hands to the application's command handler.
// No GTK or WebKit type appears here: commands are written and tested
// against this header alone.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/window_services.h"

namespace kelvadra::shell {

// The page may send a raw byte body instead of a JSON argument object.
struct RawBody {
    std::vector<std::uint8_t> bytes;
};

using CommandArgs = std::variant<nlohmann::json, RawBody>;

// Answers one request exactly once. Safe to call from any thread; the
// framework delivers the answer to the page on its UI thread. Later calls
// after the first answer are ignored.
class Responder {
public:
    virtual ~Responder() = default;
    // Resolves the page's promise with this JSON text (already serialised).
    virtual void resolve_json(std::string json_text) = 0;
    // Rejects the page's promise with this text.
    virtual void reject(std::string error_text) = 0;
};

struct CommandRequest {
    std::string name;
    CommandArgs args;
    std::unique_ptr<Responder> responder;
    // The application of the calling window (window lookup, new windows).
    std::shared_ptr<AppHandle> app;
};

// The application's command handler. Returns false when it does not know
// the name: the request is then left untouched and the framework answers
// "Command {name} not found" itself. A handler that returns true has taken
// over the request (moved out what it needs) and answers it.
using CommandHandler = bool (*)(CommandRequest& request);

}  // namespace kelvadra::shell
