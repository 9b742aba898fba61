/*
 * Keeps the sending end of a one-shot channel in a shared slot and hands the receiving end to the
 * caller; answer_login sends at most once.
 */
#include "commands/account/login_result_slot.h"

namespace kelvadra::commands {

std::pair<std::shared_ptr<LoginResultSlot>, runtime::OneShotReceiver<LoginResult>> LoginResultSlot::create() {
    auto [sender, receiver] = runtime::make_one_shot<LoginResult>();
    return {std::make_shared<LoginResultSlot>(std::move(sender)), std::move(receiver)};
}

void LoginResultSlot::answer_login(LoginResult result) {
    std::lock_guard guard(lock_);
    if (!sender_) return;
    auto sender = std::move(*sender_);
    sender_.reset();
    sender.send(std::move(result));
}

}  // namespace kelvadra::commands
