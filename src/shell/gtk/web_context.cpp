/*
 * Builds the application's single WebKit web context and answers every request for its own scheme.
 * Website data and cache go into per-identifier folders under the user's data and cache
 * directories. serve handles each scheme request in a fixed order: it asks the gate whether the
 * requesting view may be answered, checks the URI's origin, passes the byte path to
 * serve_byte_request, and otherwise decompresses a page file and returns it. SchemeData and a copy
 * of WebContextOptions live on the heap for as long as the context keeps the handler or signal
 * connection, and their destroy callbacks free them. The gate, byte receiver and automation view
 * source they point to are borrowed, not owned.
 */
#include "shell/gtk/web_context.h"

#include <cstdlib>
#include <cstring>

#include "shell/gtk/app_window.h"

namespace kelvadra::shell::gtk {

namespace {

// This is the user data serve receives. assets is a span, so the page-file table it views must
// outlive the context, like the two borrowed pointers.
struct SchemeData {
    PageFileTable assets;
    SchemeGate* gate;
    ByteReceiver* bytes;
};

// Both refusals use the GIO permission-denied code, so a foreign view and a foreign host fail the
// same way.
void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* scheme = static_cast<SchemeData*>(data);
    // Any page may ask for our scheme; only our own windows get an answer.
    if (!(*scheme->gate)(webkit_uri_scheme_request_get_web_view(request))) {
        finish_with_error(request, "not available to this page");
        return;
    }
    if (!is_own_origin(webkit_uri_scheme_request_get_uri(request))) {
        finish_with_error(request, "unknown host");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // g_strcmp0 accepts a null path; such a request falls through to the page-file lookup below.
    if (g_strcmp0(path, byte_request_path) == 0) {
        serve_byte_request(request, *scheme->bytes);
        return;
    }
    // A null or empty path is looked up as "/". serve_page_file then tries "/", "/.html",
    // "//index.html" and finally "/index.html".
    auto file = serve_page_file(scheme->assets, path && *path ? path : "/");
    if (!file) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file for %s", path);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The decompressed bytes move to the heap so the GBytes can point at them without copying. The
    // free func deletes the vector when the last reference to the GBytes goes.
    auto* bytes = new std::vector<std::uint8_t>(std::move(file->bytes));
    auto size = bytes->size();
    GBytes* body = g_bytes_new_with_free_func(bytes->data(), size, [](gpointer p) {
        delete static_cast<std::vector<std::uint8_t>*>(p);
    }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    // The memory stream keeps its own reference to body, so dropping this one leaves the bytes
    // alive until the stream is done.
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    // Module scripts are fetched in CORS mode: each answer names our own
    // origin as the one allowed to read it.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", own_origin);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// g_build_filename joins with the platform separator, and the result is copied out so the GLib
// buffer can be freed. For example, base "/home/u/.local/share" with identifier "x" gives
// "/home/u/.local/share/x".
std::string data_folder(const char* base, const std::string& identifier) {
    char* path = g_build_filename(base, identifier.c_str(), nullptr);
    std::string out(path);
    g_free(path);
    return out;
}

// WebDriver asks for a view to drive, and the source function supplied in the options decides
// which view that is.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return (*static_cast<AutomationViewSource*>(data))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* options = static_cast<WebContextOptions*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, options->config->product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Fields that fail to parse keep their zero. "2.5" gives 2.5.0, "2.5.1-rc" gives 2.5.1, and
    // text without a leading number gives 0.0.0.
    std::sscanf(options->config->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), options->automation_view);
}

}  // namespace

// Only the exact value "1" turns automation on; "true", "yes", "01" or an unset variable do not.
bool automation_requested() {
    const char* value = std::getenv("KELVADRA_AUTOMATION");
    return value && std::strcmp(value, "1") == 0;
}

WebKitWebContext* make_web_context(const WebContextOptions& options) {
    const std::string& id = options.config->identifier;
    auto data_dir = data_folder(g_get_user_data_dir(), id);
    auto cache_dir = data_folder(g_get_user_cache_dir(), id);
    // The context takes its own reference to the data manager, so the one returned here is dropped
    // right after the context is created.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // The handler's SchemeData is deleted by this destroy notify when the context drops the scheme
    // handler.
    webkit_web_context_register_uri_scheme(context, own_scheme, serve, new SchemeData{options.assets, options.gate, options.byte_receiver},
                                           [](gpointer p) { delete static_cast<SchemeData*>(p); });
    // Not registered as a local scheme: that would keep our own pages from
    // loading their blob: images. Foreign pages are kept out by the gate.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Module scripts are fetched in CORS mode, so the scheme must be CORS-enabled for them to
    // load; serve adds the matching Allow-Origin header.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, own_scheme);

    if (options.extensions) webkit_web_context_set_web_extensions_directory(context, options.extensions->c_str());

    if (options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        // The options are copied to the heap because the caller's struct may be gone when the
        // signal fires, and the closure's destroy callback deletes the copy. Its pointers still
        // refer to the caller's objects.
        g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                              new WebContextOptions(options),
                              [](gpointer p, GClosure*) { delete static_cast<WebContextOptions*>(p); },
                              GConnectFlags(0));
    }
    return context;
}

}  // namespace kelvadra::shell::gtk
