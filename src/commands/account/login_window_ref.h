#pragma once
// The window of one WeChat login. Closing through it reaches only this
// login's window, never the window of a later login that has taken over
// the label meanwhile (an exchange still under way would otherwise cancel
// that later login).

#include <memory>
#include <mutex>

#include "shell/window_services.h"

namespace kelvadra::commands {

class LoginWindowRef {
public:
    explicit LoginWindowRef(std::shared_ptr<shell::AppHandle> app) : app_(std::move(app)) {}

    // Once the window has been created.
    void set(std::shared_ptr<shell::Window> window);
    // Once the window has gone: nothing is left to close (and the window
    // no longer holds itself through its hooks).
    void forget();

    // Asks this login's window to close, if it is still open. Until the
    // window is known, the window under the login label is this login's.
    void request_close();

private:
    std::shared_ptr<shell::AppHandle> app_;
    std::mutex lock_;
    bool known_ = false;
    std::shared_ptr<shell::Window> window_;
};

}  // namespace kelvadra::commands
