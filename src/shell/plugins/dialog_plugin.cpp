#include "shell/plugins/dialog_plugin.h"

#include <gtk/gtk.h>

#include "shell/gtk/message_box.h"
#include "shell/home_folder.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace gtk {
extern const std::span<const std::uint8_t> dialog_overrides_script;
}

namespace {

struct PickerState {
    std::unique_ptr<Responder> responder;
    FsScope* scope;
    bool multiple;
};

void on_picked(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PickerState> state(static_cast<PickerState*>(data));
    nlohmann::json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        nlohmann::json picked = nlohmann::json::array();
        for (GSList* item = files; item; item = item->next) {
            auto* path = static_cast<char*>(item->data);
            // A picked folder opens to the file commands, without its sub-folders.
            state->scope->add_picked_folder(path);
            picked.push_back(path);
            g_free(path);
        }
        g_slist_free(files);
        if (!picked.empty()) answer = state->multiple ? picked : picked.front();
    }
    state->responder->resolve_json(answer.dump());
    g_object_unref(dialog);
}

class DialogPlugin final : public Plugin {
public:
    std::string name() const override { return "dialog"; }

    void init(PluginHost& host) override {
        host_ = &host;
        host.add_page_script({gtk::dialog_overrides_script.begin(), gtk::dialog_overrides_script.end()});
    }

    bool handle(PluginCall& call) override {
        if (call.command == "open") return open(call);
        if (call.command == "message") return message(call);
        return false;
    }

private:
    bool open(PluginCall& call) {
        auto directory = bool_arg(call.args, "directory", call.wire_name, false);
        if (!directory) return reject_call(call, directory.error());
        auto multiple = bool_arg(call.args, "multiple", call.wire_name, false);
        if (!multiple) return reject_call(call, multiple.error());
        if (!*directory) return reject_call(call, "only folders can be picked here");
        GtkFileChooserNative* picker = gtk_file_chooser_native_new(nullptr, call.window->native_window(),
                                                                   GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(picker), TRUE);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(picker), *multiple);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(picker), home_folder().c_str());
        auto* state = new PickerState{std::move(call.responder), &host_->fs_scope(), *multiple};
        g_signal_connect(picker, "response", G_CALLBACK(on_picked), state);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(picker));
        return true;
    }

    // Answers once the box is closed; the alert script does not wait for it.
    // The box always carries the product's name: a page must not dress it up
    // as a box of some other program.
    bool message(PluginCall& call) {
        auto text = string_arg(call.args, "message", call.wire_name);
        if (!text) return reject_call(call, text.error());
        std::shared_ptr<Responder> responder = std::move(call.responder);
        gtk::show_message_box(call.window->native_window(), host_->config().product_name, *text,
                              [responder] { responder->resolve_json("null"); });
        return true;
    }

    PluginHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace kelvadra::shell
