/*
 * Reads the arguments of listener calls and adds or removes listeners on the caller's window. An
 * event name is checked against a fixed set of characters and then prefixed with the caller's
 * scope. The same name under two scopes therefore names two separate listeners.
 */
#include "shell/facilities/page_listeners.h"

#include <algorithm>

#include "shell/channel.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

std::expected<std::string, std::string> event_name_arg(const nlohmann::json& args, const std::string& key,
                                                       const std::string& command) {
    auto name = string_arg(args, key, command);
    if (!name) return name;
    // An empty name is refused too.
    auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_'; };
    if (name->empty() || !std::all_of(name->begin(), name->end(), allowed))
        return std::unexpected(
            invalid_args(key, command, "an event name has only letters, digits, `-`, `/`, `:` and `_`"));
    return name;
}

bool add_page_listener(PluginCall& call, const std::string& scope) {
    auto event = event_name_arg(call.args, "event", call.wire_name);
    if (!event) return reject_call(call, event.error());
    std::shared_ptr<Channel> handler;
    // A missing or null handler leaves `handler` empty. The call resolves with whatever
    // add_listener returns.
    if (call.args.contains("handler") && !call.args["handler"].is_null()) {
        auto channel = channel_arg(call.args, "handler", call.wire_name, call.window);
        if (!channel) return reject_call(call, channel.error());
        handler = *channel;
    }
    return resolve_call(call, call.window->add_listener(scope + *event, std::move(handler)));
}

bool remove_page_listener(PluginCall& call, const std::string& scope) {
    auto event = event_name_arg(call.args, "event", call.wire_name);
    if (!event) return reject_call(call, event.error());
    auto id = call.args.find("id");
    // The id must be a JSON integer; a number like 2.0 is refused.
    if (id == call.args.end() || !id->is_number_integer())
        return reject_call(call, invalid_args("id", call.wire_name, "expected a listener number"));
    call.window->remove_listener(scope + *event, id->get<int>());
    return resolve_call(call, nullptr);
}

}  // namespace kelvadra::shell
