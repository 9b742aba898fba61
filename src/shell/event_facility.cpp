#include "shell/facilities.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

// Listeners belong to the calling window's page; the native side sends an
// event only to windows whose page listens for it.
class EventFacility final : public Plugin {
public:
    std::string name() const override { return "event"; }

    bool handle(PluginCall& call) override {
        if (call.command != "listen" && call.command != "unlisten") return false;
        auto event = string_arg(call.args, "event", call.wire_name);
        if (!event) return reject_call(call, event.error());
        if (call.command == "listen") {
            call.responder->resolve_json(std::to_string(call.window->add_listener(*event)));
            return true;
        }
        auto id = call.args.find("id");
        if (id == call.args.end() || !id->is_number_integer())
            return reject_call(call, invalid_args("id", call.wire_name, "expected a listener number"));
        call.window->remove_listener(*event, id->get<int>());
        call.responder->resolve_json("null");
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> make_event_facility() { return std::make_unique<EventFacility>(); }

}  // namespace kelvadra::shell
