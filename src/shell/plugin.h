#pragma once
// What plugins and the framework's own facilities see: the calling window,
// the request, and at start-up the host that they can hook into.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_config.h"
#include "shell/byte_body.h"
#include "shell/command_request.h"
#include "shell/files/fs_scope.h"
#include "shell/resource_table.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace kelvadra::shell {

class Channel;

// The window whose page sent a request. Plugin commands run on the UI thread;
// a plugin that moves work elsewhere keeps only what it needs.
class PluginWindow {
public:
    virtual ~PluginWindow() = default;
    virtual std::string label() const = 0;
    virtual GtkWindow* native_window() const = 0;  // UI thread only; null once gone
    virtual WebKitWebView* native_view() const = 0;  // UI thread only; null once gone
    // Page event listeners of this window; reset when its page reloads. A
    // listener with a handler channel gets its events on that channel.
    virtual int add_listener(const std::string& event, std::shared_ptr<Channel> handler) = 0;
    virtual void remove_listener(const std::string& event, int id) = 0;
    // Any thread. Sends the event to this window's page listeners of it.
    virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
    // The page the window shows now; a new number with every page load and
    // every end of the page's web process.
    virtual std::uint64_t page() const = 0;
    // Any thread. What the page shown now holds. A command takes it when it
    // arrives and keeps it: work that ends after the page was replaced then
    // finds the table closed instead of reaching the next page's.
    virtual std::shared_ptr<ResourceTable> resources() const = 0;
    // Any thread. Hands one message of a channel to the page, if the window
    // still shows that page; the page's bridge puts them in index order.
    virtual void post_channel_message(std::uint64_t page, std::uint32_t channel, std::uint64_t index,
                                      const nlohmann::json& message) = 0;
};

struct PluginCall {
    std::string command;  // without the plugin's prefix: "exists" of "fs.exists"
    std::string wire_name;  // as sent: "fs.exists"
    nlohmann::json args;
    std::unique_ptr<Responder> responder;
    std::shared_ptr<PluginWindow> window;
    // The bytes a request of the byte path carried, in place of its base64 argument.
    std::optional<ByteBody> body;
};

// Answers the call with an error; true, as the call has been handled.
inline bool reject_call(PluginCall& call, std::string error_text) {
    call.responder->reject(std::move(error_text));
    return true;
}

// Answers the call with a JSON value; true, as the call has been handled.
inline bool resolve_call(PluginCall& call, const nlohmann::json& value) {
    call.responder->resolve_json(value.dump());
    return true;
}

using DropHandler = std::function<void(const std::vector<std::filesystem::path>& paths)>;
using WindowHandler = std::function<void(const std::shared_ptr<PluginWindow>& window)>;

class PluginHost {
public:
    virtual ~PluginHost() = default;
    virtual const AppConfig& config() const = 0;
    virtual FsScope& fs_scope() = 0;
    // The open windows, by label.
    virtual std::vector<std::shared_ptr<PluginWindow>> windows() = 0;
    // A script for the main world of every page of our own, at document start.
    virtual void add_page_script(std::string source) = 0;
    // Called with the absolute paths of files dropped on any window, before
    // the page hears of the drop.
    virtual void on_files_dropped(DropHandler handler) = 0;
    // Called on the UI thread with each window of our own that is open now
    // and with each one that opens later.
    virtual void on_own_windows(WindowHandler handler) = 0;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    // The prefix of the plugin's commands on the wire ("fs" for "fs.exists").
    virtual std::string name() const = 0;
    virtual void init(PluginHost& host) { (void)host; }
    // False when the plugin does not provide this command.
    virtual bool handle(PluginCall& call) = 0;
};

}  // namespace kelvadra::shell
