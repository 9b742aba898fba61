/*
 * Serves the byte path's user messages from the web process extension. serve_byte_message checks
 * the name and the parameter format, parses the arguments as a JSON object, and hands a
 * ByteRequest with a MessageResponder to the receiver. The body is read only when the receiver
 * calls take_body. It comes from the one descriptor attached to the message, and its size is
 * checked against max_request_body before it is mapped. MessageResponder answers through
 * AnswerOnce, so only the first json, bytes or error reply is sent, on the UI thread. A byte
 * answer is copied into a new sealed file that travels in the reply's descriptor list.
 */
#include "shell/gtk/byte_messages.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "core/json_text.h"
#include "shell/gtk/answer_once.h"
#include "shell/gtk/byte_messages_protocol.h"
#include "shell/gtk/sealed_bytes.h"

namespace kelvadra::shell::gtk {

namespace {

// GVariant strings must be UTF-8: a text that is not (a path as the page
// sent it) has its broken bytes replaced.
GVariant* text_parameter(const std::string& text) {
    // Valid text goes as it is; only broken text pays for the extra copy, and g_variant_new copies
    // it before it is freed.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return g_variant_new("(s)", text.c_str());
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    GVariant* parameter = g_variant_new("(s)", valid);
    g_free(valid);
    return parameter;
}

void reply(WebKitUserMessage* message, const char* name, GVariant* parameters, GUnixFDList* fds = nullptr) {
    // Builds the reply with the given name, parameters and descriptor list, which is null when
    // there is none.
    webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(name, parameters, fds));
}

class MessageResponder final : public Responder {
public:
    explicit MessageResponder(WebKitUserMessage* message) : answer_(message) {}

    ~MessageResponder() override {
        // A responder dropped before any answer still replies, with this error.
        if (!answer_.answered()) reject("the command ended without an answer");
    }

    void resolve_json(std::string json_text) override {
        answer_.send([text = std::move(json_text)](WebKitUserMessage* message) {
            reply(message, reply_json, text_parameter(text));
        });
    }

    void resolve_bytes(ByteBody bytes) override {
        // This early return avoids copying the bytes once an answer has gone; the race itself is
        // settled by send below.
        if (answer_.answered()) return;
        // The copy into the sealed file is made where the answer was made,
        // not on the UI thread.
        int fd = make_sealed_bytes(bytes.bytes().data(), bytes.bytes().size());
        // Drops the caller's body here, on this thread, now that its bytes are in the sealed file.
        bytes = ByteBody();
        bool sent = answer_.send([fd](WebKitUserMessage* message) {
            if (fd < 0) {
                // A failed copy, a negative descriptor, still uses up the one answer, as an error
                // reply.
                reply(message, reply_error, g_variant_new("(s)", "the answer's bytes could not be handed over"));
            } else {
                GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
                reply(message, reply_bytes, g_variant_new("()"), fds);
                g_object_unref(fds);
            }
        });
        if (!sent && fd >= 0) ::close(fd);  // another answer went first
    }

    void reject(std::string error_text) override {
        answer_.send([text = std::move(error_text)](WebKitUserMessage* message) {
            reply(message, reply_error, text_parameter(text));
        });
    }

private:
    AnswerOnce<WebKitUserMessage> answer_;
};

// The body's descriptor is trusted only as a sealed memory file of at most
// the limit's size: nothing else could be read safely while the sender
// still holds it.
std::expected<RequestBody, std::string> read_body(WebKitUserMessage* message) {
    // The list must hold exactly one descriptor; none or several is malformed.
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!fds || g_unix_fd_list_get_length(fds) != 1) return std::unexpected("malformed command request");
    // g_unix_fd_list_get returns a duplicate that the caller owns, hence the close calls below.
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd < 0) return std::unexpected("malformed command request");
    // sealed_size checks the descriptor against max_request_body; its error text goes to the page
    // unchanged.
    auto size = sealed_size(fd, max_request_body);
    if (!size) {
        ::close(fd);
        return std::unexpected(size.error());
    }
    auto body = map_sealed_bytes(fd, *size);
    ::close(fd);
    if (!body) return std::unexpected("the request's bytes could not be read");
    // The ByteBody views the mapped bytes and shares ownership of the mapping, which keeps it
    // alive as long as the body.
    return RequestBody(ByteBody(body->bytes(), body));
}

}  // namespace

bool serve_byte_message(WebKitWebView* view, WebKitUserMessage* message, const ByteReceiver& receiver) {
    // Any other name returns false, leaving the message to other handlers.
    if (g_strcmp0(webkit_user_message_get_name(message), byte_message_name) != 0) return false;
    // Made first, so each malformed case below is answered through it.
    auto responder = std::make_unique<MessageResponder>(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(byte_message_format))) {
        responder->reject("malformed command request");
        return true;
    }
    const char *token = nullptr, *command = nullptr, *args_text = nullptr;
    gboolean carries_body = FALSE;
    // The &s strings are borrowed from the message's parameters; token and command are copied into
    // ByteRequest below.
    g_variant_get(parameters, "(&s&s&sb)", &token, &command, &args_text, &carries_body);
    auto args = core::parse_json_text(args_text);
    // An empty command is rejected, as are args that are not a JSON object, such as "[]" or "1".
    if (!*command || !args || !args->is_object()) {
        responder->reject("malformed command request");
        return true;
    }
    ByteRequest parts{view, token, command, std::move(*args), {}};
    // Without a body flag, take_body gives an empty RequestBody rather than an error.
    parts.take_body = [message, carries_body]() -> std::expected<RequestBody, std::string> {
        if (!carries_body) return std::nullopt;
        return read_body(message);
    };
    receiver(std::move(parts), std::move(responder));
    return true;
}

}  // namespace kelvadra::shell::gtk
