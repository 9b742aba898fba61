#pragma once
// Native file drops on a web view, turned into the page's drag-and-drop
// events: enter (paths, position), over (position), drop (paths, position)
// and leave. Drags that carry no file list are left to the web view.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvadra::shell::gtk {

struct DropCallbacks {
    std::function<void(const nlohmann::json& event)> emit;
    // Runs before the drop event is sent, so the page can read what it got.
    std::function<void(const std::vector<std::filesystem::path>& paths)> dropped;
};

void attach_file_drops(WebKitWebView* view, DropCallbacks callbacks);

}  // namespace kelvadra::shell::gtk
