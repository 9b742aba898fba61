#pragma once
// What one page holds by number between commands: open files, images, menus,
// and the budgets they draw on. The page gets a resource id when one is made
// and frees it with "resources.close". When the page is replaced the table is
// closed: everything in it is freed, and work still under way for that page
// cannot add to it any more. Thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/quota.h"

namespace kelvadra::shell {

// Everything a page can hold derives from this; its destructor frees it.
class Resource {
public:
    virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

// The answer to a request whose page was replaced before its resource was made.
inline constexpr const char* page_gone_text = "the page that asked for this resource has been replaced";

class ResourceTable {
public:
    // Null once the table is closed; the resource is then freed.
    std::optional<ResourceId> add(std::shared_ptr<Resource> resource);
    // The resource of that id when it is of type T, else null.
    template <typename T>
    std::shared_ptr<T> get(ResourceId id) const {
        return std::dynamic_pointer_cast<T>(find(id));
    }
    // False when no resource has that id.
    bool close(ResourceId id);
    // The page has gone: frees what it held and refuses later adds.
    void close_all();
    // The page's budget of that name, full at the first use; each page has
    // its own.
    Quota& budget(const std::string& name, std::uint64_t limit);

private:
    std::shared_ptr<Resource> find(ResourceId id) const;

    mutable std::mutex mutex_;
    bool closed_ = false;
    ResourceId next_id_ = 1;
    std::map<ResourceId, std::shared_ptr<Resource>> resources_;
    std::map<std::string, Quota> budgets_;
};

}  // namespace kelvadra::shell
