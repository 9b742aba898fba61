#pragma once
// Which page a window shows now, and what that page holds. A window replaces
// its page when a load is committed and when the web process under the page
// ends: the old page's resources are freed at once, and work begun for it,
// which kept its generation or its table, can tell that its page has gone
// and must not reach the page that follows. Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "shell/resource_table.h"

namespace kelvadra::shell {

class CurrentPage {
public:
    // The number of the page shown now; every replacement makes a new one.
    std::uint64_t generation() const;
    bool is_current(std::uint64_t generation) const { return generation == this->generation(); }
    // What the page shown now holds.
    std::shared_ptr<ResourceTable> resources() const;
    // A new page comes: a new generation and an empty table with full
    // budgets; the old table is closed. Returns the new generation.
    std::uint64_t replace();
    // The window has gone: its last page's resources are freed.
    void end();

private:
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
};

}  // namespace kelvadra::shell
