#pragma once
// A bound on what a page holds at once (open files, image pixels): a hold
// takes part of the quota and gives it back when it goes, on any thread.

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvadra::shell {

class Quota {
public:
    explicit Quota(std::uint64_t limit);

    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept = default;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();
        std::uint64_t amount() const { return amount_; }

    private:
        friend class Quota;
        struct State;
        Hold(std::shared_ptr<State> state, std::uint64_t amount) : state_(std::move(state)), amount_(amount) {}
        void release();
        std::shared_ptr<State> state_;
        std::uint64_t amount_ = 0;
    };

    // Null when `amount` more would pass the limit.
    std::optional<Hold> take(std::uint64_t amount);
    std::uint64_t limit() const { return limit_; }

private:
    std::uint64_t limit_;
    std::shared_ptr<Hold::State> state_;
};

}  // namespace kelvadra::shell
