/*
 * Picks the window a call acts on. A missing or null "label", or arguments that are not an object,
 * give the caller's own window. Otherwise the first window in host.windows() with that exact label
 * is used, or an error names the label.
 */
#include "shell/facilities/target_window.h"

#include "shell/plugin_args.h"

namespace kelvadra::shell {

std::expected<std::shared_ptr<PluginWindow>, std::string> target_window(PluginHost& host, const PluginCall& call) {
    if (!call.args.is_object() || !call.args.contains("label") || call.args["label"].is_null()) return call.window;
    auto label = string_arg(call.args, "label", call.wire_name);
    if (!label) return std::unexpected(label.error());
    for (const auto& window : host.windows())
        if (window->label() == *label) return window;
    return std::unexpected("window not found: " + *label);
}

}  // namespace kelvadra::shell
