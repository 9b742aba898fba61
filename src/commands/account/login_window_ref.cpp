/*
 * Holds one login's window under a lock; request_close copies it out and asks it to close after
 * releasing the lock.
 */
#include "commands/account/login_window_ref.h"

#include "commands/account/wechat_login.h"

namespace kelvadra::commands {

void LoginWindowRef::set(std::shared_ptr<shell::Window> window) {
    std::lock_guard guard(lock_);
    window_ = std::move(window);
    known_ = true;
}

void LoginWindowRef::forget() {
    std::lock_guard guard(lock_);
    window_.reset();
    known_ = true;
}

void LoginWindowRef::request_close() {
    std::shared_ptr<shell::Window> window;
    bool known = false;
    {
        std::lock_guard guard(lock_);
        window = window_;
        known = known_;
    }
    // The window is looked up by label only before set or forget; after forget, nothing is closed.
    if (!known) window = app_->find_window(kWechatWindowLabel);
    if (window) window->request_close();
}

}  // namespace kelvadra::commands
