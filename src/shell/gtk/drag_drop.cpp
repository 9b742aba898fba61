/*
 * Turns GTK drag-and-drop signals on a web view into the page's enter, over, leave and drop
 * events, for drags that offer a URI list. One DropState per view is owned by the view's object
 * data and shared by the four signal handlers. Motion and drop find the file target, note the
 * position and request the data. The data handler then reads `pending` to tell whether the reply
 * answers an enter or a drop. Leaves are put off to an idle so that a drop right after them can
 * cancel them.
 */
#include "shell/gtk/drag_drop.h"

namespace kelvadra::shell::gtk {

namespace {

// What the next drag-data-received answers: the first file motion inside the view (Enter), a drop
// (Drop), or nothing asked by this code (None).
enum class Pending { None, Enter, Drop };

struct DropState {
    DropCallbacks callbacks;
    GtkTargetList* targets;
    // True from the first file motion until a deferred leave fires or a drop's data arrives; the
    // next motion after either is an enter again.
    bool inside = false;
    Pending pending = Pending::None;
    int x = 0, y = 0;
    // Id of the idle that will emit a deferred leave, or 0 when none is queued.
    guint leave_source = 0;

    // Runs when the view frees its object data; removing the queued idle keeps it from firing on
    // freed state.
    ~DropState() {
        if (leave_source) g_source_remove(leave_source);
        gtk_target_list_unref(targets);
    }
};

nlohmann::json position(const DropState& state) { return {{"x", state.x}, {"y", state.y}}; }

void cancel_leave(DropState* state) {
    if (state->leave_source) g_source_remove(state->leave_source);
    state->leave_source = 0;
}

// The file-list target of a drag over the view, noting where the pointer is;
// GDK_NONE for drags that carry no files.
GdkAtom track_file_drag(GtkWidget* widget, GdkDragContext* context, gint x, gint y, DropState* state) {
    GdkAtom target = gtk_drag_dest_find_target(widget, context, state->targets);
    if (target == GDK_NONE) return target;
    // A motion or drop over the view belongs to the same drag, so any leave queued for it is
    // cancelled.
    cancel_leave(state);
    state->x = x;
    state->y = y;
    return target;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    GdkAtom target = track_file_drag(widget, context, x, y, state);
    // Returning FALSE leaves drags without files to the web view's own handlers.
    if (target == GDK_NONE) return FALSE;
    if (!state->inside) {
        state->inside = true;
        state->pending = Pending::Enter;
        // Paths are known only once the data arrives, so the enter event is sent from on_data;
        // motions before then send no over, because pending is still Enter.
        gtk_drag_get_data(widget, context, target, time);
    } else if (state->pending == Pending::None) {
        state->callbacks.emit({{"type", "over"}, {"position", position(*state)}});
    }
    // Offers the source a copy as the one action taken here.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean emit_leave(gpointer data) {
    auto* state = static_cast<DropState*>(data);
    // Zeroed first: returning G_SOURCE_REMOVE ends the source, and the destructor must not remove
    // it a second time.
    state->leave_source = 0;
    state->inside = false;
    state->pending = Pending::None;
    state->callbacks.emit({{"type", "leave"}});
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!state->inside) return;
    // Keeps the web view's own drag-leave handling from running for a drag this code has taken.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends a leave right before every drop; only a leave that no drop
    // follows is one for the page.
    cancel_leave(state);
    state->leave_source = g_idle_add(emit_leave, state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    GdkAtom target = track_file_drag(widget, context, x, y, state);
    if (target == GDK_NONE) return FALSE;
    // Set before the data is requested, so on_data treats the reply as a drop and not an enter.
    state->pending = Pending::Drop;
    gtk_drag_get_data(widget, context, target, time);
    return TRUE;
}

std::vector<std::filesystem::path> dropped_paths(GtkSelectionData* selection) {
    std::vector<std::filesystem::path> paths;
    gchar** uris = gtk_selection_data_get_uris(selection);
    // A null list yields no paths, and URIs that do not name local files give no filename and are
    // skipped.
    for (gchar** uri = uris; uri && *uri; ++uri) {
        gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);
        if (file) paths.emplace_back(file);
        g_free(file);
    }
    g_strfreev(uris);
    return paths;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto* state = static_cast<DropState*>(data);
    // Data this code did not ask for goes on to the web view's own handler.
    if (state->pending == Pending::None) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto paths = dropped_paths(selection);
    nlohmann::json path_list = nlohmann::json::array();
    for (const auto& p : paths) path_list.push_back(p.string());
    if (state->pending == Pending::Enter) {
        state->pending = Pending::None;
        state->callbacks.emit({{"type", "enter"}, {"paths", path_list}, {"position", position(*state)}});
        return;
    }
    // A drop ends the drag here: the next file motion starts over with an enter.
    state->pending = Pending::None;
    state->inside = false;
    if (state->callbacks.dropped) state->callbacks.dropped(paths);
    // Success is reported only when at least one local path came through; FALSE for delete means
    // the source is not asked to remove anything.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    state->callbacks.emit({{"type", "drop"}, {"paths", path_list}, {"position", position(*state)}});
}

}  // namespace

// The target list accepts only URI-list drags; the state is freed together with the view through
// its object data.
void attach_file_drops(WebKitWebView* view, DropCallbacks callbacks) {
    auto* state = new DropState{std::move(callbacks), gtk_target_list_new(nullptr, 0)};
    gtk_target_list_add_uri_targets(state->targets, 0);
    g_object_set_data_full(G_OBJECT(view), "kelvadra-drops", state,
                           [](gpointer p) { delete static_cast<DropState*>(p); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace kelvadra::shell::gtk
