/*
 * A "resources" plugin with a single command, close. It removes the resource with the given id
 * from the calling window's resource table.
 */
#include <limits>

#include "shell/facilities/facilities.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

class ResourcesFacility final : public Plugin {
public:
    std::string name() const override { return "resources"; }

    bool handle(PluginCall& call) override {
        if (call.command != "close") return false;
        auto rid = call.args.is_object() ? call.args.find("rid") : call.args.end();
        // Negative numbers and non-integers fail is_number_unsigned. The range test runs before
        // the narrowing get, so an id too large for ResourceId is refused.
        if (!call.args.is_object() || rid == call.args.end() || !rid->is_number_unsigned() ||
            rid->get<std::uint64_t>() > std::numeric_limits<ResourceId>::max())
            return reject_call(call, invalid_args("rid", call.wire_name, "expected a resource id"));
        if (!call.window->resources()->close(rid->get<ResourceId>())) return reject_call(call, "resource not found");
        return resolve_call(call, nullptr);
    }
};

}  // namespace

std::unique_ptr<Plugin> make_resources_facility() { return std::make_unique<ResourcesFacility>(); }

}  // namespace kelvadra::shell
