/*
 * Builds Capability records from JSON and decides, across a list of them, whether a window may
 * send a command. Label patterns go through the shared wildcard matcher.
 */
#include "shell/capability.h"

#include "shell/files/wildcard.h"

namespace kelvadra::shell {

bool label_matches(const std::string& pattern, const std::string& label) { return wildcard_match(pattern, label); }

std::expected<Capability, std::string> parse_capability(const nlohmann::json& json) {
    try {
        Capability capability;
        capability.identifier = json.at("identifier").get<std::string>();
        capability.windows = json.at("windows").get<std::vector<std::string>>();
        // With no `local` member, the capability applies to our own pages only.
        capability.local_origin_only = json.value("local", true);
        for (const auto& [facility, names] : json.at("commands").items())
            for (const auto& name : names) capability.commands.insert(facility + "." + name.get<std::string>());
        if (auto scope = json.find("fsScope"); scope != json.end()) {
            capability.fs_allow = scope->value("allow", std::vector<std::string>{});
            capability.fs_deny = scope->value("deny", std::vector<std::string>{});
        }
        return capability;
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("capability: ") + e.what());
    }
}

bool capability_grants(const std::vector<Capability>& capabilities, const std::string& window_label,
                       bool own_origin, const std::string& command) {
    for (const auto& capability : capabilities) {
        if (capability.local_origin_only && !own_origin) continue;
        bool window_named = false;
        // One matching pattern is enough. An empty `windows` list names no window, so that
        // capability grants nothing.
        for (const auto& pattern : capability.windows) window_named = window_named || label_matches(pattern, window_label);
        // Capabilities add up: the first one that names the window and holds the command grants
        // it.
        if (window_named && capability.commands.contains(command)) return true;
    }
    return false;
}

}  // namespace kelvadra::shell
