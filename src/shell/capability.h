#pragma once
// Which plugin and facility commands a window's page may send, and which
// paths the file-system commands may touch.

#include <expected>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvadra::shell {

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;  // label patterns ("*" matches any run of characters)
    bool local_origin_only = true;     // only our own pages; remote origins get nothing
    std::set<std::string> commands;    // granted command names, as sent on the wire
    std::vector<std::string> fs_allow;  // path patterns, "$HOME" expanded at run time
    std::vector<std::string> fs_deny;
};

std::expected<Capability, std::string> parse_capability(const nlohmann::json& json);

// Whether a window with this label, showing a page of our own origin or not,
// may send this command.
bool capability_grants(const std::vector<Capability>& capabilities, const std::string& window_label,
                       bool own_origin, const std::string& command);

// Label patterns: "*" stands for any run of characters, everything else is literal.
bool label_matches(const std::string& pattern, const std::string& label);

}  // namespace kelvadra::shell
