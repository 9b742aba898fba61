#include "shell/gtk/message_box.h"

namespace kelvadra::shell::gtk {

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text,
                      std::function<void()> on_closed) {
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_window_set_modal(GTK_WINDOW(box), parent != nullptr);
    auto* closed = new std::function<void()>(std::move(on_closed));
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer) {
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                     }),
                     nullptr);
    // Also when the owner goes first and takes the box with it.
    g_signal_connect_data(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                              auto* callback = static_cast<std::function<void()>*>(data);
                              if (*callback) (*callback)();
                          }),
                          closed, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                          GConnectFlags(0));
    gtk_widget_show(box);
}

}  // namespace kelvadra::shell::gtk
