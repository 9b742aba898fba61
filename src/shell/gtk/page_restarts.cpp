/*
 * Keeps the page's ends from the last `within` seconds and gives up for good on reaching max_ends.
 */
#include "shell/gtk/page_restarts.h"

namespace kelvadra::shell::gtk {

bool PageRestarts::note_end(Clock::time_point now) {
    if (given_up_) return false;
    recent_.push_back(now);
    while (now - recent_.front() >= within) recent_.pop_front();
    given_up_ = recent_.size() >= max_ends;
    return !given_up_;
}

}  // namespace kelvadra::shell::gtk
