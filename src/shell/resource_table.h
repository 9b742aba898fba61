#pragma once
// Things a page holds by number between commands: open files, images, menus.
// The page gets a resource id when one is made and frees it with
// "resources.close". Thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace kelvadra::shell {

// Everything a page can hold derives from this; its destructor frees it.
class Resource {
public:
    virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

class ResourceTable {
public:
    ResourceId add(std::shared_ptr<Resource> resource);
    // The resource of that id when it is of type T, else null.
    template <typename T>
    std::shared_ptr<T> get(ResourceId id) const {
        return std::dynamic_pointer_cast<T>(find(id));
    }
    // False when no resource has that id.
    bool close(ResourceId id);

private:
    std::shared_ptr<Resource> find(ResourceId id) const;

    mutable std::mutex mutex_;
    ResourceId next_id_ = 1;
    std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace kelvadra::shell
