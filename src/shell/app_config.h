#pragma once
// Who the application is and which windows it opens at start. Made once
// from the configuration compiled into the program; read-only afterwards.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvadra::shell {

struct WindowConfig {
    std::string label;
    std::string url;  // a page file of our own ("index.html")
    std::string title;
    int width = 800;
    int height = 600;
    bool create = true;
    bool resizable = true;
    bool drag_drop_enabled = true;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string package_name;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    PackageInfo package;
    std::vector<WindowConfig> windows;
};

// Reads the configuration's JSON; the error names the offending member.
std::expected<AppConfig, std::string> parse_app_config(const nlohmann::json& json);

// The default window icon: 16 x 16 pixels, RGBA, row by row.
inline constexpr int default_icon_side = 16;
struct WindowIcon {
    std::vector<std::uint8_t> rgba;
};

}  // namespace kelvadra::shell
