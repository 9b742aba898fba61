#include "shell/gtk/ui_thread.h"

#include "shell/gtk/callback_guard.h"

#include <glib.h>

#include <thread>

namespace kelvadra::shell::gtk {

namespace {
std::thread::id ui_thread_id;

gboolean run_once(gpointer data) {
    auto* work = static_cast<std::function<void()>*>(data);
    guarded("work on the UI thread", *work);
    return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

bool on_ui_thread() { return std::this_thread::get_id() == ui_thread_id; }

void run_on_ui(std::function<void()> work) {
    if (on_ui_thread()) {
        guarded("work on the UI thread", work);
        return;
    }
    // Always queued: g_main_context_invoke would run the work right here
    // whenever the loop happens not to hold the context.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), destroy_work);
}

}  // namespace kelvadra::shell::gtk
