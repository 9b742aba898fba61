/*
 * Serves the byte path's scheme requests. serve_byte_request accepts only POST. It takes the page
 * token, the command, the URI-escaped JSON arguments and the body flag from the headers, and hands
 * a ByteRequest with a ByteResponder to the receiver. The body stream is read in 1 MiB chunks,
 * only when take_body is called, and is refused once it grows past max_request_body. ByteResponder
 * answers through AnswerOnce with one scheme response on the UI thread: 200 JSON, 200
 * octet-stream, or a 400 plain-text error, each marked no-store. finish keeps the answer's bytes
 * alive through an owner that is freed with the GBytes.
 */
#include "shell/gtk/byte_requests.h"

#include "core/json_text.h"
#include "shell/gtk/answer_once.h"

namespace kelvadra::shell::gtk {

namespace {

// Hands `bytes` to WebKit as the answer's stream; `owner` keeps them alive
// until WebKit has read them.
template <typename Owner>
void finish(WebKitURISchemeRequest* request, int status, const char* content_type, const std::uint8_t* bytes,
            std::size_t size, Owner owner) {
    // The owner moves to the heap and is deleted by the GBytes free function, so the bytes live as
    // long as WebKit's stream needs them.
    auto* held = new Owner(std::move(owner));
    GBytes* body = g_bytes_new_with_free_func(bytes, size, [](gpointer p) { delete static_cast<Owner*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    g_bytes_unref(body);
    // The body's length is given up front from size.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    // no-store keeps command answers out of any cache.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    // The memory stream holds its own reference to the GBytes, which is why it could be dropped
    // before now.
    g_object_unref(stream);
}

void finish_text(WebKitURISchemeRequest* request, int status, const char* content_type, std::string text) {
    // The text's address and size are taken before the shared_ptr moves; moving it leaves the
    // buffer where it is.
    auto owner = std::make_shared<std::string>(std::move(text));
    const auto* data = reinterpret_cast<const std::uint8_t*>(owner->data());
    std::size_t size = owner->size();
    finish(request, status, content_type, data, size, std::move(owner));
}

// A failure's text goes as the body of a 400 answer; the relay turns it
// into the page's rejection.
void finish_error(WebKitURISchemeRequest* request, const std::string& text) {
    // Broken bytes, such as a stray 0xFF in a path, become U+FFFD; finish_text copies the result,
    // so it is freed right after.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    finish_text(request, 400, "text/plain; charset=utf-8", valid);
    g_free(valid);
}

class ByteResponder final : public Responder {
public:
    explicit ByteResponder(WebKitURISchemeRequest* request) : answer_(request) {}

    ~ByteResponder() override {
        // A responder dropped before any answer still finishes the request, with this error.
        if (!answer_.answered()) reject("the command ended without an answer");
    }

    void resolve_json(std::string json_text) override {
        answer_.send([text = std::move(json_text)](WebKitURISchemeRequest* request) mutable {
            finish_text(request, 200, "application/json", std::move(text));
        });
    }

    void resolve_bytes(ByteBody bytes) override {
        answer_.send([bytes = std::move(bytes)](WebKitURISchemeRequest* request) {
            const std::uint8_t* data = bytes.bytes().data();
            std::size_t size = bytes.bytes().size();
            // The ByteBody goes to finish as the owner that keeps the data alive until WebKit has
            // read it.
            finish(request, 200, "application/octet-stream", data, size, bytes);
        });
    }

    void reject(std::string error_text) override {
        answer_.send([text = std::move(error_text)](WebKitURISchemeRequest* request) { finish_error(request, text); });
    }

private:
    AnswerOnce<WebKitURISchemeRequest> answer_;
};

std::string header(SoupMessageHeaders* headers, const char* name) {
    // A missing header, or a missing header set, reads as empty text.
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

std::expected<std::vector<std::uint8_t>, std::string> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> bytes;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    // No body stream means an empty body, not an error.
    if (!stream) return bytes;
    constexpr std::size_t chunk = 1 << 20;
    GError* error = nullptr;
    for (;;) {
        // Checked before each read: a body exactly at the limit passes, while one that grows past
        // it is refused on the next pass, after at most one chunk too many.
        if (bytes.size() > max_request_body) {
            g_object_unref(stream);
            // The limit is reported in whole MiB by shifting away 20 bits.
            return std::unexpected("the request carries more than " + std::to_string(max_request_body >> 20) +
                                   " MiB of bytes");
        }
        std::size_t at = bytes.size();
        bytes.resize(at + chunk);
        gsize got = 0;
        // read_all fills the chunk unless the stream ends, so a short count marks the end and
        // stops the loop.
        if (!g_input_stream_read_all(stream, bytes.data() + at, chunk, &got, nullptr, &error)) {
            std::string why = error ? error->message : "unknown error";
            g_clear_error(&error);
            g_object_unref(stream);
            return std::unexpected("the request's bytes could not be read: " + why);
        }
        // Trims the unused tail of the chunk.
        bytes.resize(at + got);
        if (got < chunk) break;
    }
    g_object_unref(stream);
    return bytes;
}

}  // namespace

void serve_byte_request(WebKitURISchemeRequest* request, const ByteReceiver& receiver) {
    auto responder = std::make_unique<ByteResponder>(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // reject returns void, so this answers and ends the function in one step.
    if (g_strcmp0(method, "POST") != 0) return responder->reject("malformed command request");
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    ByteRequest parts{webkit_uri_scheme_request_get_web_view(request), header(headers, page_token_header),
                      header(headers, command_header), nlohmann::json::object(), {}};
    // The args header holds percent-escaped JSON; a null result from unescaping is parsed as empty
    // text.
    gchar* args_text = g_uri_unescape_string(header(headers, args_header).c_str(), nullptr);
    auto args = core::parse_json_text(args_text ? args_text : "");
    g_free(args_text);
    if (parts.command.empty() || !args || !args->is_object()) return responder->reject("malformed command request");
    parts.args = std::move(*args);
    // Only the exact value "1" marks a body; any other value means none.
    const bool carries_body = header(headers, body_header) == "1";
    parts.take_body = [request, carries_body]() -> std::expected<RequestBody, std::string> {
        if (!carries_body) return std::nullopt;
        // The whole body is read into memory only at this point, when the receiver asks for it.
        auto body = read_body(request);
        if (!body) return std::unexpected(body.error());
        return RequestBody(ByteBody(std::move(*body)));
    };
    receiver(std::move(parts), std::move(responder));
}

}  // namespace kelvadra::shell::gtk
