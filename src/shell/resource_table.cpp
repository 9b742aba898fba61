#include "shell/resource_table.h"

namespace kelvadra::shell {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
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

}  // namespace kelvadra::shell
