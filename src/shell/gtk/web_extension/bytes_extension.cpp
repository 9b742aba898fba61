// The web process extension of our pages: gives the bridge's relay, in its
// isolated world of our own top pages only, a function that sends a
// command with its bytes to the program as a user message with a sealed
// memory file, the answer's bytes coming back the same way. The bytes are
// moved between the files and the page's own world here, so that they are
// never cloned from world to world. The program judges every message as it
// judges the page's other requests; nothing here grants anything.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>

#include "shell/gtk/byte_messages_protocol.h"
#include "shell/gtk/own_origin.h"
#include "shell/gtk/sealed_bytes.h"

using namespace kelvadra::shell::gtk;

namespace {

// Neither way carries more; the program refuses more too.
constexpr std::uint64_t max_bytes = 256ull * 1024 * 1024;
constexpr const char* malformed_answer = "malformed answer from the native side";

WebKitWebExtension* the_extension = nullptr;

// One request on its way: the relay's callback, and the page's world as it
// was when the request was sent (held, so that it cannot be mistaken for a
// later page's).
struct Pending {
    JSCValue* done;
    JSCContext* page_world;
    WebKitFrame* frame;
    double id;
};

void answer(JSCValue* done, const char* kind, JSCValue* value) {
    JSCValue* result = jsc_value_function_call(done, G_TYPE_STRING, kind, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    if (result) g_object_unref(result);
}

void answer_text(JSCValue* done, const char* kind, const char* text) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(done), text);
    answer(done, kind, value);
    g_object_unref(value);
}

// Calls the page world's bridge method `name` with the request's id (and a
// value); the result, or none.
JSCValue* call_page_bridge(JSCContext* page_world, const char* name, double id, JSCValue* value = nullptr) {
    JSCValue* bridge = jsc_context_get_value(page_world, "__kelvadraIpc");
    JSCValue* result = nullptr;
    if (jsc_value_is_object(bridge)) {
        result = value ? jsc_value_object_invoke_method(bridge, name, G_TYPE_DOUBLE, id, JSC_TYPE_VALUE, value, G_TYPE_NONE)
                       : jsc_value_object_invoke_method(bridge, name, G_TYPE_DOUBLE, id, G_TYPE_NONE);
    }
    g_object_unref(bridge);
    if (JSCException* thrown = jsc_context_get_exception(page_world)) {
        (void)thrown;
        jsc_context_clear_exception(page_world);
    }
    return result;
}

// The answer's bytes, read from the sealed file straight into a new
// ArrayBuffer of the page's world. (A buffer over a mapping of the file
// would spare that copy, but the web process allows no buffer outside its
// JavaScript heap.)
const char* deliver_bytes(const Pending& pending, WebKitUserMessage* reply) {
    JSCContext* current = webkit_frame_get_js_context(pending.frame);
    bool same_page = current == pending.page_world;
    g_object_unref(current);
    if (!same_page) return "the page has gone";
    GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
    int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    if (fd < 0) return malformed_answer;
    auto size = sealed_size(fd, max_bytes);
    if (!size) {
        ::close(fd);
        return malformed_answer;
    }
    JSCValue* make = jsc_context_evaluate(pending.page_world, "(size) => new ArrayBuffer(size)", -1);
    JSCValue* buffer = jsc_value_function_call(make, G_TYPE_DOUBLE, static_cast<double>(*size), G_TYPE_NONE);
    g_object_unref(make);
    gsize length = 0;
    void* data = buffer && jsc_value_is_array_buffer(buffer) ? jsc_value_array_buffer_get_data(buffer, &length) : nullptr;
    bool read = length == *size && (length == 0 || (data && read_sealed_bytes(fd, data, length)));
    ::close(fd);
    if (read) {
        if (JSCValue* result = call_page_bridge(pending.page_world, "deliverBytes", pending.id, buffer))
            g_object_unref(result);
    }
    if (buffer) g_object_unref(buffer);
    return read ? nullptr : "the answer's bytes could not be read";
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    JSCValue* done = pending->done;
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        answer_text(done, reply_error, error ? error->message : malformed_answer);
        g_clear_error(&error);
    } else {
        const char* name = webkit_user_message_get_name(reply);
        GVariant* parameters = webkit_user_message_get_parameters(reply);
        const char* text = nullptr;
        bool has_text = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"));
        if (has_text) g_variant_get(parameters, "(&s)", &text);
        if (g_strcmp0(name, reply_bytes) == 0) {
            const char* failure = deliver_bytes(*pending, reply);
            if (failure) answer_text(done, reply_error, failure);
            else answer(done, "delivered", nullptr);
        } else if (has_text && g_strcmp0(name, reply_json) == 0) {
            answer_text(done, reply_json, text);
        } else if (has_text && g_strcmp0(name, reply_error) == 0) {
            answer_text(done, reply_error, text);
        } else {
            answer_text(done, reply_error, malformed_answer);
        }
        g_object_unref(reply);
    }
    g_object_unref(pending->done);
    g_object_unref(pending->page_world);
    g_object_unref(pending->frame);
    delete pending;
}

// Whose function it is: the page, and its main frame, which serves each
// document the page loads.
struct Sender {
    guint64 page_id;
    WebKitFrame* frame;
};

char* string_of(JSCValue* value) { return jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr; }

// The body the page gave the request, as a sealed file: the descriptor,
// none (-1) without a body, or a failure's text.
const char* take_body(JSCContext* page_world, double id, int* fd) {
    *fd = -1;
    JSCValue* body = call_page_bridge(page_world, "takeBody", id);
    const char* failure = nullptr;
    // The bridge hands over a Uint8Array, possibly of part of a larger
    // buffer; its data pointer starts at the view's own first byte.
    bool view = body && jsc_value_is_typed_array(body) && jsc_value_typed_array_get_type(body) == JSC_TYPED_ARRAY_UINT8;
    if (view || (body && jsc_value_is_array_buffer(body))) {
        gsize size = 0;
        void* bytes = view ? jsc_value_typed_array_get_data(body, nullptr) : jsc_value_array_buffer_get_data(body, &size);
        if (view) size = jsc_value_typed_array_get_size(body);
        if (size > max_bytes) failure = "the request carries more than 256 MiB of bytes";
        else if ((*fd = make_sealed_bytes(bytes, size)) < 0) failure = "the request's bytes could not be handed over";
    }
    if (body) g_object_unref(body);
    return failure;
}

// send(token, command, argsJson, id, done): the body, when the request has
// one, is the page world's `takeBody(id)`; done(kind, value) is called once
// with "json" and the value's JSON text, "delivered" once the answer's
// bytes went to the page world's `deliverBytes(id, buffer)`, or "error" and
// the failure's text.
void send_bytes(GPtrArray* args, gpointer data) {
    if (args->len != 5 || !jsc_value_is_function(static_cast<JSCValue*>(args->pdata[4]))) return;
    auto* done = static_cast<JSCValue*>(args->pdata[4]);
    auto* id_value = static_cast<JSCValue*>(args->pdata[3]);
    char* token = string_of(static_cast<JSCValue*>(args->pdata[0]));
    char* command = string_of(static_cast<JSCValue*>(args->pdata[1]));
    char* json = string_of(static_cast<JSCValue*>(args->pdata[2]));
    auto* sender = static_cast<Sender*>(data);
    WebKitWebPage* page = webkit_web_extension_get_page(the_extension, sender->page_id);
    const char* failure = nullptr;
    if (!token || !command || !json || !jsc_value_is_number(id_value)) failure = "malformed command request";
    else if (!page) failure = "command requests are not accepted from this page";
    WebKitFrame* frame = page ? sender->frame : nullptr;
    JSCContext* page_world = frame ? webkit_frame_get_js_context(frame) : nullptr;
    double id = jsc_value_to_double(id_value);
    int fd = -1;
    if (!failure && page_world) failure = take_body(page_world, id, &fd);
    if (failure || !page_world) {
        answer_text(done, reply_error, failure ? failure : "command requests are not accepted from this page");
    } else {
        GUnixFDList* fds = fd >= 0 ? g_unix_fd_list_new_from_array(&fd, 1) : nullptr;
        WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
            byte_message_name, g_variant_new(byte_message_format, token, command, json, fd >= 0), fds);
        if (fds) g_object_unref(fds);
        auto* pending = new Pending{JSC_VALUE(g_object_ref(done)), JSC_CONTEXT(g_object_ref(page_world)),
                                    WEBKIT_FRAME(g_object_ref(frame)), id};
        webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending);
    }
    if (page_world) g_object_unref(page_world);
    g_free(token);
    g_free(command);
    g_free(json);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame) || !is_own_origin(webkit_frame_get_uri(frame))) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* sender = new Sender{webkit_web_page_get_id(page), WEBKIT_FRAME(g_object_ref(frame))};
    JSCValue* function = jsc_value_new_function_variadic(
        context, bytes_function_name, G_CALLBACK(send_bytes), sender,
        [](gpointer p) {
            auto* sender = static_cast<Sender*>(p);
            g_object_unref(sender->frame);
            delete sender;
        },
        G_TYPE_NONE);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, bytes_function_name, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    the_extension = extension;
    // Named as the relay's world, this is that world: the function is seen
    // by the relay alone.
    WebKitScriptWorld* relay_world = webkit_script_world_new_with_name(bridge_world);
    g_signal_connect(relay_world, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
