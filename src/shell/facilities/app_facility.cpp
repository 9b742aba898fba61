#include "shell/application.h"
#include "shell/facilities/facilities.h"
#include "shell/facilities/page_listeners.h"

namespace kelvadra::shell {

namespace {

// Application events are kept apart from page events: a dot is never part
// of an event name.
constexpr const char* app_events = "app.";

class AppFacility final : public Plugin {
public:
    std::string name() const override { return "app"; }

    void init(PluginHost& host) override { config_ = &host.config(); }

    bool handle(PluginCall& call) override {
        if (call.command == "name") return resolve_call(call, config_->product_name);
        if (call.command == "version") return resolve_call(call, config_->version);
        if (call.command == "framework_version") return resolve_call(call, framework_version);
        if (call.command == "identifier") return resolve_call(call, config_->identifier);
        // The program is one file that no package installed: there is no bundle.
        if (call.command == "bundle_type") return resolve_call(call, nullptr);
        if (call.command == "add_listener") return add_page_listener(call, app_events);
        if (call.command == "remove_listener") return remove_page_listener(call, app_events);
        return false;
    }

private:
    const AppConfig* config_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_app_facility() { return std::make_unique<AppFacility>(); }

}  // namespace kelvadra::shell
