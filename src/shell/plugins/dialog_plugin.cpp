/*
 * Provides the "dialog" commands, a native file or folder picker and a message box, and registers
 * a page script at start-up. "open" validates its options, builds a modal picker over the calling
 * window and returns at once. The responder moves into a heap-allocated PickerState, which the
 * picker's "response" signal hands to on_picked; that callback answers the page, grants the chosen
 * paths to the file scope and releases the picker. "message" shares its responder with the box's
 * close callback, which answers null. init must run before either command, because both reach the
 * host through the pointer it stores.
 */
#include "shell/plugins/dialog_plugin.h"

#include <gtk/gtk.h>

#include <exception>
#include <expected>
#include <vector>

#include "shell/gtk/callback_guard.h"
#include "shell/gtk/message_box.h"
#include "shell/files/home_folder.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace gtk {
// init copies these bytes into a string and registers it as a page script.
extern const std::span<const std::uint8_t> dialog_overrides_script;
}

namespace {

// All that on_picked needs after the picker closes. It owns the responder, so the page can be
// answered long after the call returned; scope points at the host's FsScope.
struct PickerState {
    std::unique_ptr<Responder> responder;
    FsScope* scope;
    bool directory;
    bool multiple;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// "filters": [{ "name": "图片", "extensions": ["png", "jpg"] }, …]; missing or null is none.
std::expected<std::vector<FileFilter>, std::string> filters_arg(const nlohmann::json& args, const std::string& command) {
    std::vector<FileFilter> filters;
    auto given = args.is_object() ? args.find("filters") : args.end();
    if (given == args.end() || given->is_null()) return filters;
    // A single error text serves every malformed shape. An empty extension is refused as well,
    // since it would become the pattern "*.".
    auto invalid = std::unexpected(
        invalid_args("filters", command, "expected a list of filters, each with a name and a list of extensions"));
    if (!given->is_array()) return invalid;
    for (const auto& entry : *given) {
        if (!entry.is_object()) return invalid;
        auto name = entry.find("name");
        auto extensions = entry.find("extensions");
        if (name == entry.end() || !name->is_string() || extensions == entry.end() || !extensions->is_array())
            return invalid;
        FileFilter filter{name->get<std::string>(), {}};
        for (const auto& extension : *extensions) {
            if (!extension.is_string() || extension.get<std::string>().empty()) return invalid;
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// "*.png" that also lists "PHOTO.PNG"; the extension "*" lists every file.
std::string extension_pattern(const std::string& extension) {
    // "jpg" gives "*.[jJ][pP][gG]". Glob characters are bracketed so that they match themselves:
    // "a*" gives "*.[aA][*]", and "tar.gz" keeps its dot as "*.[tT][aA][rR].[gG][zZ]".
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(g_ascii_tolower(c));
            pattern += static_cast<char>(g_ascii_toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* picker, const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters) {
        // Each filter shows its name in the picker and matches any of its extensions.
        GtkFileFilter* native = gtk_file_filter_new();
        gtk_file_filter_set_name(native, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(native, extension_pattern(extension).c_str());
        gtk_file_chooser_add_filter(picker, native);  // takes the floating reference
    }
}

// The chosen paths, each granted to the file commands: a folder with the
// entries directly in it, a file by itself.
std::expected<nlohmann::json, std::string> take_picks(GtkFileChooser* picker, const PickerState& state) {
    // The list and its strings are newly allocated; each string is copied and freed, and then the
    // list itself is freed.
    GSList* files = gtk_file_chooser_get_filenames(picker);
    std::vector<std::string> paths;
    for (GSList* item = files; item; item = item->next) {
        paths.emplace_back(static_cast<char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(files);
    nlohmann::json picked = nlohmann::json::array();
    // Every path is checked before any is granted, so one bad name fails the whole answer and
    // leaves nothing granted.
    for (const auto& path : paths) {
        // A name the page cannot hold as text could not be handed back intact.
        if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
            return std::unexpected("the chosen path is not UTF-8 text: " +
                                   nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // A folder pick grants the folder with the entries directly in it; a file pick grants just
    // that file.
    for (const auto& path : paths) {
        if (state.directory) {
            state.scope->add_picked_folder(path);
        } else {
            state.scope->add_picked_file(path);
        }
        picked.push_back(path);
    }
    // With nothing chosen the answer is JSON null. Otherwise it is an array when multiple was
    // asked for, and the first path alone when it was not.
    if (picked.empty()) return nullptr;
    return state.multiple ? picked : picked.front();
}

void on_picked(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of the state created in open, so it is deleted when this returns, on
    // every path out.
    std::unique_ptr<PickerState> state(static_cast<PickerState*>(data));
    try {
        // Any response other than accept leaves the answer null, so a cancelled picker resolves
        // with null rather than rejecting.
        std::expected<nlohmann::json, std::string> answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) answer = take_picks(GTK_FILE_CHOOSER(dialog), *state);
        if (answer) {
            state->responder->resolve_json(answer->dump());
        } else {
            state->responder->reject(answer.error());
        }
    } catch (...) {
        state->responder->reject("the picker failed: " + gtk::current_exception_text());
    }
    // Drops the reference from gtk_file_chooser_native_new, which releases the picker once it has
    // answered.
    g_object_unref(dialog);
}

class DialogPlugin final : public Plugin {
public:
    std::string name() const override { return "dialog"; }

    void init(PluginHost& host) override {
        host_ = &host;
        // Keeps the host for the commands, which read its scope and config later.
        host.add_page_script({gtk::dialog_overrides_script.begin(), gtk::dialog_overrides_script.end()});
    }

    bool handle(PluginCall& call) override {
        if (call.command == "open") return open(call);
        if (call.command == "message") return message(call);
        return false;
    }

private:
    // All options are read before anything is built, so bad arguments are rejected without a
    // picker ever appearing.
    bool open(PluginCall& call) {
        auto directory = bool_arg(call.args, "directory", call.wire_name, false);
        if (!directory) return reject_call(call, directory.error());
        auto multiple = bool_arg(call.args, "multiple", call.wire_name, false);
        if (!multiple) return reject_call(call, multiple.error());
        auto filters = filters_arg(call.args, call.wire_name);
        if (!filters) return reject_call(call, filters.error());
        // The picker is made transient for the window that sent the call and starts in the home
        // folder.
        GtkFileChooserNative* picker = gtk_file_chooser_native_new(
            nullptr, call.window->native_window(),
            *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(picker), TRUE);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(picker), *multiple);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(picker), home_folder().c_str());
        // Filters apply to file pickers only; a folder picker ignores any that were given.
        if (!*directory) add_filters(GTK_FILE_CHOOSER(picker), *filters);
        // From here on the state owns the responder, and call.responder is left empty.
        auto* state = new PickerState{std::move(call.responder), &host_->fs_scope(), *directory, *multiple};
        g_signal_connect(picker, "response", G_CALLBACK(on_picked), state);
        // Returns without waiting: the page's answer comes later from on_picked.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(picker));
        return true;
    }

    // Answers once the box is closed; the alert script does not wait for it.
    // The box always carries the product's name: a page must not dress it up
    // as a box of some other program.
    bool message(PluginCall& call) {
        auto text = string_arg(call.args, "message", call.wire_name);
        if (!text) return reject_call(call, text.error());
        // Made shared so that the close callback can hold the responder by copy.
        std::shared_ptr<Responder> responder = std::move(call.responder);
        gtk::show_message_box(call.window->native_window(), host_->config().product_name, *text,
                              [responder] { responder->resolve_json("null"); });
        return true;
    }

    // Set by init; null until then.
    PluginHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace kelvadra::shell
