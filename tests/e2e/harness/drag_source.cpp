// Test helper: a small window at a given screen position that drags the
// given files (as a text/uri-list) wherever the pointer drops them.
//
//   kelvadra_drag_source X Y FILE...
//
// Prints "ready" once the window is on screen and "dropped" or "cancelled"
// when a drag ends; exits when its window is closed or killed.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

void on_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    std::vector<gchar*> list;
    for (auto& uri : uris) list.push_back(uri.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
    std::puts("cancelled");
    std::fflush(stdout);
    return FALSE;
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer) {
    if (gdk_drag_context_get_selected_action(context) != 0) std::puts("dropped");
    std::fflush(stdout);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s X Y FILE-OR-FILE-URI...\n", argv[0]);
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        // A URI goes as given: it can name files whose names are no UTF-8.
        if (g_str_has_prefix(argv[i], "file://")) {
            uris.emplace_back(argv[i]);
            continue;
        }
        gchar* absolute = g_canonicalize_filename(argv[i], nullptr);
        gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
        uris.emplace_back(uri);
        g_free(uri);
        g_free(absolute);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "kelvadra-drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag"));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), nullptr);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
