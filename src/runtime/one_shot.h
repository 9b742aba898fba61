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
#include <asio/this_coro.hpp>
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
    // Set while the receiver waits; whoever takes it out resumes the wait.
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
        std::move_only_function<void()> resume;
        {
            std::lock_guard guard(state->lock);
            if (state->receiver_gone) return false;
            state->value = std::move(value);
            resume = std::move(state->resume);
            state->resume = nullptr;
        }
        if (resume) resume();
        return true;
    }

private:
    void close() {
        auto state = std::move(state_);
        if (!state) return;
        std::move_only_function<void()> resume;
        {
            std::lock_guard guard(state->lock);
            state->sender_gone = true;
            resume = std::move(state->resume);
            state->resume = nullptr;
        }
        if (resume) resume();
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
    asio::awaitable<WaitOutcome<T>> wait(std::optional<std::chrono::steady_clock::duration> limit) {
        auto state = state_;
        auto executor = co_await asio::this_coro::executor;
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
            [state, executor, limit](auto handler) mutable {
                auto handler_executor = asio::get_associated_executor(handler, executor);
                auto timer = limit ? std::make_shared<asio::steady_timer>(asio::make_strand(executor), *limit)
                                   : nullptr;
                auto resume = [handler = std::move(handler), handler_executor, timer]() mutable {
                    if (timer) asio::post(timer->get_executor(), [timer] { timer->cancel(); });
                    asio::post(handler_executor, [handler = std::move(handler)]() mutable { std::move(handler)(); });
                };
                if (timer) {
                    // Timer work stays on its strand; the wait is queued
                    // there before anyone can queue its cancel.
                    asio::post(timer->get_executor(), [timer, state] {
                        timer->async_wait([state](const std::error_code&) {
                            std::move_only_function<void()> resume_now;
                            {
                                std::lock_guard inner(state->lock);
                                if (!state->resume) return;  // the value or the close came first
                                resume_now = std::move(state->resume);
                                state->resume = nullptr;
                                state->timed_out = true;
                                state->receiver_gone = true;
                            }
                            resume_now();
                        });
                    });
                }
                std::unique_lock guard(state->lock);
                if (state->value || state->sender_gone) {
                    guard.unlock();
                    resume();
                    return;
                }
                state->resume = std::move(resume);
            },
            asio::use_awaitable);
        std::lock_guard guard(state->lock);
        if (state->value) {
            WaitOutcome<T> outcome{WaitStatus::Value, std::move(state->value)};
            state->value.reset();
            co_return outcome;
        }
        co_return WaitOutcome<T>{state->timed_out ? WaitStatus::TimedOut : WaitStatus::Closed, std::nullopt};
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace kelvadra::runtime
