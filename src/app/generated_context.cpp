/*
 * Builds the application context from three byte blocks linked into the program: configuration
 * JSON, capability JSON and the window icon's raw RGBA pixels. Each JSON block is parsed, then
 * checked by its shell parser, and the first failure is answered as error text, so no partial
 * context is returned. The page files pass through unchanged.
 */
#include "app/generated_context.h"

#include <cstdint>
#include <span>

namespace kelvadra::app {

extern const std::span<const std::uint8_t> app_config_json;
extern const std::span<const std::uint8_t> main_capability_json;
extern const std::span<const std::uint8_t> window_icon_rgba;

namespace {

// With exceptions off the parser answers a discarded value instead of throwing, which becomes
// "<what>: not valid JSON".
std::expected<nlohmann::json, std::string> parse(std::span<const std::uint8_t> text, const char* what) {
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) return std::unexpected(std::string(what) + ": not valid JSON");
    return json;
}

}  // namespace

std::expected<shell::AppContext, std::string> build_generated_context(shell::PageFileTable assets) {
    auto config_json = parse(app_config_json, "configuration");
    if (!config_json) return std::unexpected(config_json.error());
    auto config = shell::parse_app_config(*config_json);
    if (!config) return std::unexpected(config.error());

    auto capability_json = parse(main_capability_json, "capability");
    if (!capability_json) return std::unexpected(capability_json.error());
    auto capability = shell::parse_capability(*capability_json);
    if (!capability) return std::unexpected(capability.error());

    // Four bytes per pixel, side × side pixels; any other length is refused.
    constexpr std::size_t icon_size = shell::default_icon_side * shell::default_icon_side * 4;
    if (window_icon_rgba.size() != icon_size)
        return std::unexpected("window icon: expected " + std::to_string(icon_size) + " bytes of RGBA");

    shell::AppContext context{std::move(*config), {std::move(*capability)}, {}, assets};
    context.default_icon.rgba.assign(window_icon_rgba.begin(), window_icon_rgba.end());
    return context;
}

}  // namespace kelvadra::app
