#pragma once
// What the web-view framework hands to the application's command handler.
// No GTK or WebKit type appears here: commands are written and tested
// against this header alone.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/byte_body.h"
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
    // Resolves with bytes. Where the request came by the byte path they go
    // to the page as they are; elsewhere as one JSON string of base64.
    virtual void resolve_bytes(ByteBody bytes) {
        std::string answer = base64_json_string(bytes.bytes());
        bytes = ByteBody();
        resolve_json(std::move(answer));
    }

    // Standard base64 with padding, quoted as a JSON string. Here rather than
    // in a library so that commands can be built against this header alone.
    static std::string base64_json_string(std::span<const std::uint8_t> bytes) {
        static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        text.reserve(2 + (bytes.size() + 2) / 3 * 4);
        text.push_back('"');
        std::size_t i = 0;
        for (; i + 3 <= bytes.size(); i += 3) {
            std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
            for (int shift : {18, 12, 6, 0}) text.push_back(digits[(v >> shift) & 63]);
        }
        if (std::size_t rest = bytes.size() - i) {
            std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
            text.push_back(digits[(v >> 18) & 63]);
            text.push_back(digits[(v >> 12) & 63]);
            text.push_back(rest == 2 ? digits[(v >> 6) & 63] : '=');
            text.push_back('=');
        }
        text.push_back('"');
        return text;
    }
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
