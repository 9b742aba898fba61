/*
 * Hands out parts of a fixed limit: take adds to a used count under a shared mutex, and each hold
 * subtracts its amount again when it is released, reassigned or destroyed. Holds share that state
 * by pointer, so a hold may outlive its quota.
 */
#include "shell/quota.h"

#include <mutex>
#include <utility>

namespace kelvadra::shell {

struct Quota::Hold::State {
    std::mutex mutex;
    std::uint64_t used = 0;
};

Quota::Quota(std::uint64_t limit) : limit_(limit), state_(std::make_shared<Hold::State>()) {}

std::optional<Quota::Hold> Quota::take(std::uint64_t amount) {
    std::lock_guard lock(state_->mutex);
    // The check is a subtraction, which cannot overflow while used stays within the limit: with
    // limit 100 and 70 used, taking 40 fails because 40 > 30.
    if (amount > limit_ - state_->used) return std::nullopt;
    state_->used += amount;
    return Hold(state_, amount);
}

Quota::Hold& Quota::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        amount_ = std::exchange(other.amount_, 0);
    }
    return *this;
}

Quota::Hold::~Hold() { release(); }

void Quota::Hold::release() {
    std::shared_ptr<State> state = std::move(state_);
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->used -= std::exchange(amount_, 0);
}

}  // namespace kelvadra::shell
