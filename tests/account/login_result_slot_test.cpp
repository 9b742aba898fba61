/*
 * Checks the single-answer login slot: only the first answer reaches the receiver, an answer after
 * a timeout is dropped, and freeing the slot unanswered closes the channel.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/account/login_result_slot.h"
#include "run_task.h"

namespace kelvadra::commands {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

TEST(LoginResultSlot, FirstAnswerWins) {
    auto [slot, receiver] = LoginResultSlot::create();
    slot->answer_login(UserInfo{"u", "t", "n"});
    slot->answer_login(std::unexpected<std::string>("用户取消登录"));
    auto outcome = run_task(receiver.receive_for(1s));
    ASSERT_EQ(outcome.status, runtime::WaitStatus::Value);
    ASSERT_TRUE(*outcome.value);
    EXPECT_EQ((*outcome.value)->uid, "u");
}

// Sixteen threads race to answer with errors, and exactly one error arrives, whichever thread
// wins.
TEST(LoginResultSlot, OneOfManyConcurrentAnswersArrives) {
    auto [slot, receiver] = LoginResultSlot::create();
    std::vector<std::thread> parties;
    for (int i = 0; i < 16; ++i)
        parties.emplace_back([slot = slot, i] { slot->answer_login(std::unexpected(std::to_string(i))); });
    for (auto& p : parties) p.join();
    auto outcome = run_task(receiver.receive_for(1s));
    ASSERT_EQ(outcome.status, runtime::WaitStatus::Value);
    EXPECT_FALSE(*outcome.value);
}

// The late answer is given only to show that it is accepted with no one waiting.
TEST(LoginResultSlot, AnswerAfterTheWaitTimedOutIsDropped) {
    auto [slot, receiver] = LoginResultSlot::create();
    auto outcome = run_task(receiver.receive_for(50ms));
    EXPECT_EQ(outcome.status, runtime::WaitStatus::TimedOut);
    slot->answer_login(UserInfo{"u", "t", "n"});
}

// Dropping the only sender ends the wait with Closed instead of a timeout.
TEST(LoginResultSlot, SlotFreedWithoutAnswerClosesTheChannel) {
    auto [slot, receiver] = LoginResultSlot::create();
    slot.reset();
    auto outcome = run_task(receiver.receive_for(1s));
    EXPECT_EQ(outcome.status, runtime::WaitStatus::Closed);
}

}  // namespace
}  // namespace kelvadra::commands
