/*
 * One mutex guards both the generation and the table. replace swaps them together, so a reader
 * never sees a new generation beside the old table.
 */
#include "shell/current_page.h"

namespace kelvadra::shell {

std::uint64_t CurrentPage::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::shared_ptr<ResourceTable> CurrentPage::resources() const {
    std::lock_guard lock(mutex_);
    return resources_;
}

std::uint64_t CurrentPage::replace() {
    auto fresh = std::make_shared<ResourceTable>();
    std::shared_ptr<ResourceTable> old;
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(resources_, std::move(fresh));
        generation = ++generation_;
    }
    // Outside the lock: freeing a page's images and files takes a while.
    old->close_all();
    return generation;
}

// Closes the current table but leaves the generation unchanged.
void CurrentPage::end() { resources()->close_all(); }

}  // namespace kelvadra::shell
