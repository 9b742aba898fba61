/*
 * Checks the one-shot channel made by make_one_shot: a sender whose send reports whether its value
 * was taken, and a receiver whose receive or receive_for coroutine yields a WaitOutcome with
 * status Value, Closed or TimedOut. The cases cover a value sent before or during the wait, a
 * sender dropped without sending, a wait that outlives its limit, a receiver destroyed first, and
 * many waits parked at once on the runtime pool.
 */
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "run_task.h"
#include "runtime/one_shot.h"

namespace kelvadra::runtime {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

TEST(OneShot, ValueSentBeforeTheWaitIsReceived) {
    auto [sender, receiver] = make_one_shot<std::string>();
    // Sending before anyone waits succeeds; the value is held until receive_for picks it up.
    EXPECT_TRUE(sender.send("early"));
    auto outcome = run_task(receiver.receive_for(5s));
    EXPECT_EQ(outcome.status, WaitStatus::Value);
    EXPECT_EQ(outcome.value, "early");
}

TEST(OneShot, ValueSentFromAnotherThreadWakesTheWait) {
    auto [sender, receiver] = make_one_shot<int>();
    std::thread later([s = std::move(sender)]() mutable {
        std::this_thread::sleep_for(50ms);
        s.send(7);
    });
    auto outcome = run_task(receiver.receive_for(5s));
    later.join();
    EXPECT_EQ(outcome.status, WaitStatus::Value);
    EXPECT_EQ(outcome.value, 7);
}

TEST(OneShot, SenderGoneWithoutValueReportsClosed) {
    auto [sender, receiver] = make_one_shot<int>();
    // The thread only holds the sender and drops it after 20 ms without sending, so the unlimited
    // receive must end as Closed instead of waiting forever.
    std::thread later([s = std::move(sender)]() mutable { std::this_thread::sleep_for(20ms); });
    auto outcome = run_task(receiver.receive());
    later.join();
    EXPECT_EQ(outcome.status, WaitStatus::Closed);
}

TEST(OneShot, LimitPassingFirstTimesOutAndDropsTheLateValue) {
    auto [sender, receiver] = make_one_shot<int>();
    const auto start = std::chrono::steady_clock::now();
    auto outcome = run_task(receiver.receive_for(100ms));
    EXPECT_EQ(outcome.status, WaitStatus::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    // Once the receiver has timed out, a later send returns false instead of leaving a value
    // nobody will take.
    EXPECT_FALSE(sender.send(1));
}

TEST(OneShot, SendAfterTheReceiverIsGoneFails) {
    auto [sender, receiver] = make_one_shot<int>();
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(sender.send(1));
}

TEST(OneShot, ManyWaitsHoldNoThread) {
    // Far more waiting tasks than worker threads; each is woken in turn.
    constexpr int count = 200;
    std::vector<OneShotSender<int>> senders;
    std::vector<std::future<WaitOutcome<int>>> results;
    for (int i = 0; i < count; ++i) {
        auto [s, r] = make_one_shot<int>();
        senders.push_back(std::move(s));
        results.push_back(asio::co_spawn(
            executor(),
            [r = std::move(r)]() mutable -> asio::awaitable<WaitOutcome<int>> { co_return co_await r.receive_for(10s); },
            asio::use_future));
    }
    // All 200 sends happen only after every waiter has been spawned, and results are matched by
    // index, so value i must reach exactly the receiver paired with sender i.
    for (int i = 0; i < count; ++i) senders[i].send(i);
    for (int i = 0; i < count; ++i) EXPECT_EQ(results[i].get().value, i);
}

}  // namespace
}  // namespace kelvadra::runtime
