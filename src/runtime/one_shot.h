#pragma once
// A one-shot channel between tasks and threads: one value, sent at most
// once from any thread, received by one task that waits without holding a
// thread, optionally with a time limit.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

namespace kelvadra::runtime {

enum class WaitStatus {
    Value,     // the value arrived
    Closed,    // the sender went away without sending
    TimedOut,  // the limit passed first; a later value is dropped
};

template <class T>
struct WaitOutcome {
    WaitStatus status;
    std::optional<T> value;  // set for WaitStatus::Value
};

namespace detail {

template <class T>
struct OneShotState {
    std::mutex lock;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
    bool timed_out = false;
    // Set while the receiver waits; whoever takes it out (under the lock)
    // resumes the wait.
    std::move_only_function<void()> resume;
};

}  // namespace detail

template <class T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~OneShotSender() { close(); }

    // Consumes the sender. False when the receiver is gone: the value is
    // dropped.
    bool send(T value) {
        auto state = std::move(state_);
        if (!state) return false;
        std::lock_guard guard(state->lock);
        if (state->receiver_gone) return false;
        state->value = std::move(value);
        wake(*state);
        return true;
    }

private:
    void close() {
        auto state = std::move(state_);
        if (!state) return;
        std::lock_guard guard(state->lock);
        state->sender_gone = true;
        wake(*state);
    }

    // With the lock held: ends a wait under way. Resuming only posts work,
    // so the lock is held briefly.
    static void wake(detail::OneShotState<T>& state) {
        if (!state.resume) return;
        auto resume = std::move(state.resume);
        state.resume = nullptr;
        resume();
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
public:
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&&) = delete;
    ~OneShotReceiver() {
        if (!state_) return;
        std::lock_guard guard(state_->lock);
        state_->receiver_gone = true;
        state_->value.reset();
    }

    // Waits for the value or for the sender to go.
    asio::awaitable<WaitOutcome<T>> receive() { return wait(std::nullopt); }

    // As receive(), ending with TimedOut once `limit` has passed.
    asio::awaitable<WaitOutcome<T>> receive_for(std::chrono::steady_clock::duration limit) { return wait(limit); }

private:
    using State = detail::OneShotState<T>;

    // The outcome as the state holds it now; called once, under the lock.
    static WaitOutcome<T> take_outcome(State& state) {
        if (state.value) {
            WaitOutcome<T> outcome{WaitStatus::Value, std::move(state.value)};
            state.value.reset();
            return outcome;
        }
        return {state.timed_out ? WaitStatus::TimedOut : WaitStatus::Closed, std::nullopt};
    }

    struct Initiation {
        std::shared_ptr<State> state;
        std::optional<std::chrono::steady_clock::duration> limit;

        template <class Handler>
        void operator()(Handler handler) {
            auto executor = asio::get_associated_executor(handler);
            std::shared_ptr<asio::steady_timer> timer;
            if (limit) timer = std::make_shared<asio::steady_timer>(asio::make_strand(executor), *limit);
            // Called once, with the state's lock held, by whoever ends the
            // wait; the handler itself runs later on its own executor.
            auto resume = [handler = std::move(handler), executor, timer, state = state]() mutable {
                auto outcome = take_outcome(*state);
                if (timer) asio::post(timer->get_executor(), [timer] { timer->cancel(); });
                asio::post(executor, [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
                    std::move(handler)(std::move(outcome));
                });
            };
            if (timer) {
                // Timer work stays on its strand; the wait is queued there
                // before anyone can queue its cancel.
                asio::post(timer->get_executor(), [timer, state = state] {
                    timer->async_wait([state](const std::error_code&) {
                        std::lock_guard guard(state->lock);
                        if (!state->resume) return;  // the value or the close came first
                        state->timed_out = true;
                        state->receiver_gone = true;
                        auto resume_now = std::move(state->resume);
                        state->resume = nullptr;
                        resume_now();
                    });
                });
            }
            std::lock_guard guard(state->lock);
            if (state->value || state->sender_gone) {
                resume();
                return;
            }
            state->resume = std::move(resume);
        }
    };

    asio::awaitable<WaitOutcome<T>> wait(std::optional<std::chrono::steady_clock::duration> limit) {
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(WaitOutcome<T>)>(Initiation{state_, limit},
                                                                                           asio::use_awaitable);
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace kelvadra::runtime
