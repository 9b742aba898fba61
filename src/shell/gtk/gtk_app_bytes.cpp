// The byte path of the bridge: the same commands, judged the same way, with
// their bytes carried by our scheme. A request is taken only from the page
// that the token was made for, in a window of our own that still shows it.
#include "shell/gtk/gtk_app.h"

namespace kelvadra::shell::gtk {

bool GtkApp::accepts_requests(const std::shared_ptr<AppWindow>& window) {
    // A message or a scheme request says nothing of its sender's page:
    // check what the view shows now.
    return window && window->kind() == WindowKind::Own && is_own_origin(webkit_web_view_get_uri(window->view()));
}

std::string GtkApp::issue_page_token(WebKitUserContentManager* manager) {
    auto window = window_of_manager(manager);
    if (!accepts_requests(window)) return {};
    return page_tokens_.issue(window->view(), window->page());
}

void GtkApp::receive_bytes(ByteRequest request, std::unique_ptr<Responder> responder) {
    auto window = window_of_view(request.view);
    if (!accepts_requests(window) || !page_tokens_.admits(request.token, window->view(), window->page())) {
        responder->reject("command requests are not accepted from this page");
        return;
    }
    // Only plugin commands move bytes; the application's own take none.
    if (request.command.find('.') == std::string::npos) {
        responder->reject("Command " + request.command + " not found");
        return;
    }
    auto body = request.take_body();
    if (!body) {
        responder->reject(body.error());
        return;
    }
    route_plugin_call(window, std::move(request.command), std::move(request.args), std::move(responder),
                      std::move(*body));
}

}  // namespace kelvadra::shell::gtk
