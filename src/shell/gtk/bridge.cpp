#include "shell/gtk/bridge.h"

#include <atomic>

#include "shell/gtk/ui_thread.h"

namespace kelvadra::shell::gtk {

// The relay and client script sources, held as bytes and turned into text before they are added.
extern const std::span<const std::uint8_t> ipc_client_script;
extern const std::span<const std::uint8_t> ipc_relay_script;

namespace {

constexpr const char* handler_name = "kelvadra";
// A null-terminated pattern list: the scripts are injected only into pages that match it.
const char* const own_pages[] = {"kelvadra://localhost/*", nullptr};

// Copies the bytes unchanged into a string for add_script.
std::string as_text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// An answer is the command's JSON text itself, as one string, so that a
// large answer is not copied again on its way; an error is the reply's error
// message. The relay in the page turns either into the page's envelope.
class BridgeResponder final : public Responder {
public:
    // Takes its own references on reply and context, because the responder may outlive this signal
    // emission and be answered from another thread.
    BridgeResponder(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~BridgeResponder() override {
        // A responder dropped with no answer still settles the page's call, with this error.
        if (!answered_.load()) reject("the command ended without an answer");
        // Released on the UI thread; any answer queued there earlier holds its own references.
        run_on_ui([reply = reply_, context = context_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    void resolve_json(std::string json_text) override {
        // The exchange lets the first of resolve_json and reject win, from any thread; later calls
        // do nothing.
        if (answered_.exchange(true)) return;
        // The closure carries extra references, so it still works if the responder is destroyed
        // before the UI loop runs it.
        run_on_ui([reply = webkit_script_message_reply_ref(reply_), context = JSC_CONTEXT(g_object_ref(context_)),
                   text = std::move(json_text)]() mutable {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            std::string().swap(text);  // the page's copy is made; ours goes before the next one
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    void reject(std::string error_text) override {
        if (answered_.exchange(true)) return;
        // A NUL or broken UTF-8 (a path as the page sent it) becomes U+FFFD.
        gchar* valid = g_utf8_make_valid(error_text.data(), static_cast<gssize>(error_text.size()));
        // The made-valid copy goes into a std::string so the closure owns it once the glib buffer
        // is freed.
        std::string message(valid);
        g_free(valid);
        run_on_ui([reply = webkit_script_message_reply_ref(reply_), message = std::move(message)] {
            webkit_script_message_reply_return_error_message(reply, message.c_str());
            webkit_script_message_reply_unref(reply);
        });
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_{false};
};

// The user data of on_message; it is allocated at connect time and deleted by the closure's
// destroy notify.
struct Handlers {
    BridgeReceiver* receiver;
    PageTokenSource* tokens;
};

// The relay asks for its page's token with a message that is not a string:
// requests it carries for the page are always strings.
void answer_token_request(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                          PageTokenSource& tokens) {
    // An empty token means the page shown now may not use the byte path, so the relay gets an
    // error in its place.
    std::string token = tokens(manager);
    if (token.empty()) {
        webkit_script_message_reply_return_error_message(reply, "command requests are not accepted from this page");
        return;
    }
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), token.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* handlers = static_cast<Handlers*>(data);
    // Only a true boolean asks for the token; false and any other non-string fall through and are
    // rejected as malformed.
    if (jsc_value_is_boolean(value) && jsc_value_to_boolean(value)) {
        answer_token_request(manager, value, reply, *handlers->tokens);
        return TRUE;
    }
    auto* receiver = handlers->receiver;
    // Made before the type check, so a malformed request is answered through the same one-shot
    // path.
    auto responder = std::make_unique<BridgeResponder>(reply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        responder->reject("malformed command request");
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    std::string request(text);
    g_free(text);
    (*receiver)(manager, std::move(request), std::move(responder));
    return TRUE;
}

// With a world name, the script runs in that isolated world; with null, it runs in the page's main
// world.
void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, own_pages, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    // The manager keeps its own reference, so ours is dropped at once.
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

WebKitUserContentManager* make_bridge_content_manager(const std::vector<std::string>& page_scripts,
                                                      BridgeReceiver* receiver, PageTokenSource* tokens) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // The message handler is registered in the bridge world, where the relay runs, not in the main
    // world.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, bridge_world);
    // The signal detail must equal handler_name; Handlers is freed when the closure goes.
    g_signal_connect_data(manager, "script-message-with-reply-received::kelvadra", G_CALLBACK(on_message),
                          new Handlers{receiver, tokens},
                          [](gpointer p, GClosure*) { delete static_cast<Handlers*>(p); }, GConnectFlags(0));
    // The relay goes into the bridge world; then the client and the caller's scripts go into the
    // main world, in that order.
    add_script(manager, as_text(ipc_relay_script), bridge_world);
    add_script(manager, as_text(ipc_client_script), nullptr);
    for (const auto& source : page_scripts) add_script(manager, source, nullptr);
    return manager;
}

}  // namespace kelvadra::shell::gtk
