#pragma once
// The one-shot answer slot of one WeChat login, shared by the command, the
// login window's hooks and the code-exchange tasks: the first answer wins.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "commands/account/user_info.h"
#include "runtime/one_shot.h"

namespace kelvadra::commands {

using LoginResult = std::expected<UserInfo, std::string>;

class LoginResultSlot {
public:
    // The slot, holding the sender, and the receiving end for the command.
    static std::pair<std::shared_ptr<LoginResultSlot>, runtime::OneShotReceiver<LoginResult>> create();

    // Takes the sender out and sends through it; later answers, and answers
    // after the receiver has gone, are dropped. The lock covers only the
    // take and the send, which never blocks.
    void answer_login(LoginResult result);

    explicit LoginResultSlot(runtime::OneShotSender<LoginResult> sender) : sender_(std::move(sender)) {}

private:
    std::mutex lock_;
    std::optional<runtime::OneShotSender<LoginResult>> sender_;
};

}  // namespace kelvadra::commands
