#pragma once
// Ordered messages from the native side to one callback of a page. The page's
// bridge makes a channel (`__kelvadraIpc.channel(callback)`) and passes it as
// a command argument; native code keeps the Channel and sends to it from any
// thread, for as long as the page that made it is shown.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvadra::shell {

class PluginWindow;

class Channel {
public:
    Channel(std::weak_ptr<PluginWindow> window, std::uint64_t page, std::uint32_t id);

    // Any thread. Messages reach the page's callback in the order of these
    // calls; false once the window is gone.
    bool send(const nlohmann::json& message);
    std::uint32_t id() const { return id_; }

private:
    const std::weak_ptr<PluginWindow> window_;
    const std::uint64_t page_;
    const std::uint32_t id_;
    std::mutex mutex_;
    std::uint64_t next_index_ = 0;
};

// A channel argument as the page's bridge sends it, bound to the page that
// the calling window shows now.
std::expected<std::shared_ptr<Channel>, std::string> channel_arg(const nlohmann::json& args, const std::string& key,
                                                                 const std::string& command,
                                                                 const std::shared_ptr<PluginWindow>& window);

// How a channel travels in a command's arguments.
inline constexpr const char* channel_marker = "__kelvadraChannel";

}  // namespace kelvadra::shell
