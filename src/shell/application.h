#pragma once
// The web-view application: a builder that takes plugins and the command
// handler, and the application that runs the event loop. No GTK type here.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/command_request.h"
#include "shell/plugin.h"

namespace kelvadra::shell {

// The version of this web-view framework layer itself (not of the application).
inline constexpr const char* framework_version = "1.0.0";

class Application {
public:
    virtual ~Application() = default;
    // Runs the event loop on the calling thread (the one that built the
    // application), opens the configured windows once the loop is ready,
    // and returns the exit code when the last window has closed.
    virtual int run() = 0;
};

class AppBuilder {
public:
    // No plugins and a handler that answers no command.
    AppBuilder();

    // Plugins start in the order they were added.
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& invoke_handler(CommandHandler handler);

    // Creates the event loop on the calling thread, registers the built-in
    // facilities and starts the plugins.
    std::expected<std::unique_ptr<Application>, std::string> build(AppContext context);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;
};

}  // namespace kelvadra::shell
