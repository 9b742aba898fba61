#pragma once
// Whether a window brings its page back after the page's web process has
// ended. A page that ends it at every load would otherwise be loaded again
// and again for good; after a few ends in a short time the window gives up.

#include <chrono>
#include <cstddef>
#include <deque>

namespace kelvadra::shell::gtk {

class PageRestarts {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t max_ends = 3;
    static constexpr std::chrono::seconds within{60};

    // Notes an end of the page at `now`: true when the page may come back,
    // false from the end that makes `max_ends` within `within` on.
    bool note_end(Clock::time_point now);
    bool given_up() const { return given_up_; }

private:
    std::deque<Clock::time_point> recent_;
    bool given_up_ = false;
};

}  // namespace kelvadra::shell::gtk
