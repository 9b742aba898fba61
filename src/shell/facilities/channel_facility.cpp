#include <limits>

#include "shell/channel.h"
#include "shell/facilities/facilities.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

Channel::Channel(std::weak_ptr<PluginWindow> window, std::uint64_t page, std::uint32_t id)
    : window_(std::move(window)), page_(page), id_(id) {}

bool Channel::send(const nlohmann::json& message) {
    auto window = window_.lock();
    if (!window) return false;
    // Numbered and handed on under one lock, so the numbers follow the calls.
    std::lock_guard lock(mutex_);
    window->post_channel_message(page_, id_, next_index_++, message);
    return true;
}

std::expected<std::shared_ptr<Channel>, std::string> channel_arg(const nlohmann::json& args, const std::string& key,
                                                                 const std::string& command,
                                                                 const std::shared_ptr<PluginWindow>& window) {
    auto value = args.is_object() ? args.find(key) : args.end();
    const nlohmann::json* id = nullptr;
    if (value != args.end() && value->is_object() && value->size() == 1 && value->contains(channel_marker))
        id = &(*value)[channel_marker];
    if (!id || !id->is_number_integer() || id->get<std::int64_t>() < 0 ||
        id->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(invalid_args(key, command, "expected a channel"));
    return std::make_shared<Channel>(window, window->page(), id->get<std::uint32_t>());
}

namespace {

// The native end of channels. Channels come to native code as arguments of
// other commands; the page has no command of this facility to send.
class ChannelFacility final : public Plugin {
public:
    std::string name() const override { return "channel"; }
    bool handle(PluginCall&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_channel_facility() { return std::make_unique<ChannelFacility>(); }

}  // namespace kelvadra::shell
