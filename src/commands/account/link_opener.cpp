#include "commands/account/link_opener.h"

#include <glib.h>

#include <vector>

#include "commands/account/account_commands.h"
#include "core/unicode_text.h"
#include "shell/child_environment.h"

namespace kelvadra::commands {

std::expected<void, std::string> open_link_with(const std::string& opener, std::string url) {
    const std::string link(core::trim_unicode_white_space(url));
    if (!link.starts_with("http://") && !link.starts_with("https://"))
        return std::unexpected<std::string>("仅支持 http/https 链接");

    // An argument vector, never a command line: the link reaches the opener
    // whole whatever characters it holds. Without DO_NOT_REAP_CHILD GLib
    // detaches the child, so nothing is left to wait for.
    gchar* argv[] = {const_cast<gchar*>(opener.c_str()), const_cast<gchar*>(link.c_str()), nullptr};
    // The browser starts from the opener: it gets the user's environment, not the
    // settings meant for the web view's helpers.
    std::vector<std::string> environment = shell::environment_for_other_children();
    std::vector<gchar*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    GError* error = nullptr;
    const gboolean started = g_spawn_async(nullptr, argv, envp.data(),
                                           static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                                           nullptr, nullptr, nullptr, &error);
    if (!started) {
        std::string detail = error ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected<std::string>("打开链接失败: " + detail);
    }
    return {};
}

asio::awaitable<std::expected<void, std::string>> open_external_url(std::string url) {
    co_return open_link_with(kDefaultLinkOpener, std::move(url));
}

}  // namespace kelvadra::commands
