/*
 * Serves the page's event commands. listen and unlisten go to the shared page-listener helpers
 * with an empty prefix, while emit and emit_to hand the event to the host's windows. The host
 * pointer stored by init is used on every emit, so init has to run before handle.
 */
#include "shell/facilities/facilities.h"
#include "shell/facilities/page_listeners.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

// Listeners belong to the calling window's page; an event goes only to
// windows whose page listens for it.
class EventFacility final : public Plugin {
public:
    std::string name() const override { return "event"; }

    void init(PluginHost& host) override { host_ = &host; }

    bool handle(PluginCall& call) override {
        if (call.command == "listen") return add_page_listener(call, "");
        if (call.command == "unlisten") return remove_page_listener(call, "");
        if (call.command == "emit") return emit(call, nullptr);
        if (call.command == "emit_to") {
            auto target = target_label(call);
            if (!target) return reject_call(call, target.error());
            return emit(call, &*target);
        }
        return false;
    }

private:
    // A window's label, as it is or as {"label": …}.
    static std::expected<std::string, std::string> target_label(const PluginCall& call) {
        // Only an object `target` is searched for `label`; anything else is read as the label
        // string itself.
        auto target = call.args.is_object() ? call.args.find("target") : call.args.end();
        if (target != call.args.end() && target->is_object()) return string_arg(*target, "label", call.wire_name);
        return string_arg(call.args, "target", call.wire_name);
    }

    bool emit(PluginCall& call, const std::string* target) {
        auto event = event_name_arg(call.args, "event", call.wire_name);
        if (!event) return reject_call(call, event.error());
        // An event sent without `payload` carries JSON null.
        nlohmann::json payload = call.args.value("payload", nlohmann::json());
        for (const auto& window : host_->windows())
            if (!target || window->label() == *target) window->emit(*event, payload);
        // Resolves with null even when no window had the target label.
        return resolve_call(call, nullptr);
    }

    PluginHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_event_facility() { return std::make_unique<EventFacility>(); }

}  // namespace kelvadra::shell
