/*
 * Turns the configuration JSON into an AppConfig: the four identity strings first, then one
 * WindowConfig per entry of `windows`. Failures come back as error text naming where they arose,
 * not as exceptions. The two helpers differ: `member` reports a missing or mistyped key, while
 * `member_or` takes a fallback for a missing one.
 */
#include "shell/app_config.h"

namespace kelvadra::shell {

namespace {

// Both a missing key and a JSON type error become error text. For example, a number under
// `version` gives "configuration: `version`: " followed by the library's message.
template <typename T>
std::expected<T, std::string> member(const nlohmann::json& object, const char* key, const char* where) {
    auto it = object.find(key);
    if (it == object.end()) return std::unexpected(std::string(where) + ": missing `" + key + "`");
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(where) + ": `" + key + "`: " + e.what());
    }
}

// Only a missing key falls back. A present value of the wrong type still throws, which
// parse_app_config catches around its window loop.
template <typename T>
T member_or(const nlohmann::json& object, const char* key, T fallback) {
    auto it = object.find(key);
    return it == object.end() ? fallback : it->get<T>();
}

}  // namespace

std::expected<AppConfig, std::string> parse_app_config(const nlohmann::json& json) {
    if (!json.is_object()) return std::unexpected("configuration: not an object");
    AppConfig config;
    auto name = member<std::string>(json, "productName", "configuration");
    auto version = member<std::string>(json, "version", "configuration");
    auto identifier = member<std::string>(json, "identifier", "configuration");
    auto package_name = member<std::string>(json, "packageName", "configuration");
    // All four are read before any is checked, so the error returned is the first failing one in
    // the order productName, version, identifier, packageName.
    for (auto* field : {&name, &version, &identifier, &package_name})
        if (!*field) return std::unexpected(field->error());
    config.product_name = *name;
    config.version = *version;
    config.identifier = *identifier;
    config.package = {*name, *version, *package_name};

    auto windows = json.find("windows");
    if (windows == json.end() || !windows->is_array()) return std::unexpected("configuration: `windows` is not a list");
    try {
        for (const auto& w : *windows) {
            WindowConfig window;
            window.label = w.at("label").get<std::string>();
            window.url = w.at("url").get<std::string>();
            // A window without its own title takes the product name; the other fields keep
            // WindowConfig's defaults when absent.
            window.title = member_or<std::string>(w, "title", config.product_name);
            window.width = member_or(w, "width", window.width);
            window.height = member_or(w, "height", window.height);
            window.create = member_or(w, "create", window.create);
            window.resizable = member_or(w, "resizable", window.resizable);
            window.drag_drop_enabled = member_or(w, "dragDropEnabled", window.drag_drop_enabled);
            config.windows.push_back(std::move(window));
        }
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("configuration: window: ") + e.what());
    }
    return config;
}

}  // namespace kelvadra::shell
