/*
 * Shows a GTK message box that does not hold up the caller; its label carries only the head of the
 * text, cut by shown_part, and the whole text sits under an expander when it was cut. The text is
 * first made valid UTF-8, so the cut and GTK's widgets work on whole characters. The full copy is
 * stored on the text view, moved into its buffer on the first expand and then dropped. The
 * caller's on_closed runs from the box's destroy signal, whether OK closed the box or its parent
 * took it along.
 */
#include "shell/gtk/message_box.h"

#include "shell/gtk/callback_guard.h"

namespace kelvadra::shell::gtk {

namespace {

constexpr const char* full_text_label = "显示全文";

// Returns the text unchanged when it is valid; otherwise g_utf8_make_valid replaces the bad bytes
// with replacement characters.
std::string valid_utf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

// The whole text goes into the view only when the expander first opens:
// laying out megabytes is the user's choice, not the cost of every box.
void fill_on_first_open(GtkExpander* expander, GParamSpec*, gpointer data) {
    auto* view = GTK_TEXT_VIEW(data);
    if (!gtk_expander_get_expanded(expander)) return;
    // Null after the first fill, so later expands leave the buffer as it is.
    auto* text = static_cast<std::string*>(g_object_get_data(G_OBJECT(view), "kelvadra-full-text"));
    if (!text) return;
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(view), text->data(), static_cast<gint>(text->size()));
    g_object_set_data(G_OBJECT(view), "kelvadra-full-text", nullptr);  // frees the copy
}

void add_full_text(GtkMessageDialog* box, std::string text) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    // The view owns the copy; its destroy notify frees it if the box closes before the expander
    // was ever opened.
    g_object_set_data_full(G_OBJECT(view), "kelvadra-full-text", new std::string(std::move(text)),
                           [](gpointer data) { delete static_cast<std::string*>(data); });
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // Gives the scrolled area a minimum size of 460 by 240 pixels.
    gtk_widget_set_size_request(scrolled, 460, 240);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    GtkWidget* expander = gtk_expander_new(full_text_label);
    gtk_container_add(GTK_CONTAINER(expander), scrolled);
    g_signal_connect(expander, "notify::expanded", G_CALLBACK(fill_on_first_open), view);
    gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(box)), expander, TRUE, TRUE, 0);
    gtk_widget_show_all(expander);
}

// A long word must wrap too, or the box grows wider than the screen.
void wrap_anywhere(GtkMessageDialog* box) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(box)));
    for (GList* item = children; item; item = item->next)
        if (GTK_IS_LABEL(item->data)) gtk_label_set_line_wrap_mode(GTK_LABEL(item->data), PANGO_WRAP_WORD_CHAR);
    g_list_free(children);
}

}  // namespace

std::string shown_part(const std::string& text) {
    const char* start = text.c_str();
    const char* end = start + text.size();
    const char* at = start;
    std::size_t characters = 0, lines = 1;
    while (at < end) {
        if (characters == shown_characters || (*at == '\n' && lines == shown_lines))
            return std::string(start, at) + "…";
        if (*at == '\n') ++lines;
        // Steps by whole characters, so the cut never splits one; this is why the caller must pass
        // valid UTF-8.
        at = g_utf8_next_char(at);
        ++characters;
    }
    return text;
}

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text,
                      std::function<void()> on_closed) {
    std::string whole = valid_utf8(text);
    std::string shown = shown_part(whole);
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_OK, "%s", shown.c_str());
    wrap_anywhere(GTK_MESSAGE_DIALOG(box));
    // The sizes differ only when shown_part cut the text, since otherwise it returns the text
    // whole.
    if (shown.size() != whole.size()) add_full_text(GTK_MESSAGE_DIALOG(box), std::move(whole));
    // Return confirms, whatever else the box holds.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK));
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    // Modal only when there is a parent window to hold up.
    gtk_window_set_modal(GTK_WINDOW(box), parent != nullptr);
    // Owned by the destroy handler's closure and deleted along with it.
    auto* closed = new std::function<void()>(std::move(on_closed));
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer) {
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                     }),
                     nullptr);
    // Also when the owner goes first and takes the box with it.
    g_signal_connect_data(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                              auto* callback = static_cast<std::function<void()>*>(data);
                              // An empty callback is skipped.
                              if (*callback) guarded("message box closed", *callback);
                          }),
                          closed, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                          GConnectFlags(0));
    gtk_widget_show(box);
}

}  // namespace kelvadra::shell::gtk
