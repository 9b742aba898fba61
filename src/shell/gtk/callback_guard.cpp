/*
 * Rethrows the exception in flight to read its message, so `guarded` can report any exception,
 * standard or not, as a GLib warning.
 */
#include "shell/gtk/callback_guard.h"

#include <glib.h>

namespace kelvadra::shell::gtk {

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void report_escaped(const char* where) {
    std::string what = current_exception_text();
    g_warning("%s failed: %s", where, what.c_str());
}

}  // namespace kelvadra::shell::gtk
