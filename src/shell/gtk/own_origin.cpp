/*
 * Tells whether a URI lies on our own origin: scheme own_scheme, host localhost, no port and no
 * user info; a null or unparsable URI does not.
 */
#include "shell/gtk/own_origin.h"

#include <glib.h>

namespace kelvadra::shell::gtk {

bool is_own_origin(const char* uri) {
    if (!uri) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return false;
    bool own = g_strcmp0(g_uri_get_scheme(parsed), own_scheme) == 0 &&
               g_strcmp0(g_uri_get_host(parsed), "localhost") == 0 && g_uri_get_port(parsed) == -1 &&
               g_uri_get_userinfo(parsed) == nullptr;
    g_uri_unref(parsed);
    return own;
}

}  // namespace kelvadra::shell::gtk
