// Kelvadra's entry: the dialog plugin, then the file-system plugin, then the
// command table; the context from the data compiled into the program.

#include <cstdio>
#include <cstdlib>

#include "app/frontend_assets.h"
#include "app/generated_context.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/fs_plugin.h"

int main() {
    using namespace kelvadra;
    shell::AppBuilder builder;
    builder.plugin(shell::make_dialog_plugin()).plugin(shell::make_fs_plugin());
    builder.invoke_handler(&commands::dispatch_command);
    int code = app::start(std::move(builder), app::FRONTEND_ASSETS, &app::build_generated_context);
    // The last window has closed: what workers still do (a stalled server,
    // a slow disk) is of use to no one, so the process ends without waiting
    // for them.
    std::fflush(nullptr);
    std::_Exit(code);
}
