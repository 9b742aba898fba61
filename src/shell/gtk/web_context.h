#pragma once
// The one web context of the application: its own data folders, the scheme
// that serves the page files and the bridge's byte path, and WebDriver
// automation when tests ask.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/app_config.h"
#include "shell/gtk/byte_requests.h"
#include "shell/page_files.h"

namespace kelvadra::shell::gtk {

// Whether a web view may load our page files: only views of our own windows.
using SchemeGate = std::function<bool(WebKitWebView* view)>;
// Hands WebDriver the view it is to drive.
using AutomationViewSource = std::function<WebKitWebView*()>;

struct WebContextOptions {
    const AppConfig* config;
    PageFileTable assets;
    SchemeGate* gate;  // must outlive the context
    bool automation;
    AutomationViewSource* automation_view;  // used when automation is on
    ByteReceiver* byte_receiver;            // requests of the byte path; must outlive the context
    std::optional<std::string> extensions;  // the folder of the web process extension, if any
};

WebKitWebContext* make_web_context(const WebContextOptions& options);

// True when the environment asks for WebDriver automation (tests only).
bool automation_requested();

}  // namespace kelvadra::shell::gtk
