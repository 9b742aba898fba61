/*
 * Keeps a page's resources in an id map behind one mutex. Resources that are removed are moved
 * into a local declared before the lock, so their destructors run after the lock is released.
 */
#include "shell/resource_table.h"

#include <vector>

namespace kelvadra::shell {

std::optional<ResourceId> ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        resource.reset();  // freed outside the lock
        return std::nullopt;
    }
    // Ids count up from 1, so a closed id is not given out again until the counter wraps.
    ResourceId id = next_id_++;
    resources_.emplace(id, std::move(resource));
    return id;
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId id) const {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(id);
    return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(ResourceId id) {
    std::shared_ptr<Resource> closing;  // freed outside the lock
    std::lock_guard lock(mutex_);
    auto found = resources_.find(id);
    if (found == resources_.end()) return false;
    closing = std::move(found->second);
    resources_.erase(found);
    return true;
}

void ResourceTable::close_all() {
    std::map<ResourceId, std::shared_ptr<Resource>> closing;  // freed outside the lock
    std::lock_guard lock(mutex_);
    closed_ = true;
    closing.swap(resources_);
}

Quota& ResourceTable::budget(const std::string& name, std::uint64_t limit) {
    std::lock_guard lock(mutex_);
    // try_emplace keeps the first limit given for a name; later calls get the existing quota
    // whatever limit they pass.
    return budgets_.try_emplace(name, limit).first->second;
}

}  // namespace kelvadra::shell
