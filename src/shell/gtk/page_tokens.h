#pragma once
// Tokens that bind the byte path to one page load of one web view. The
// bridge's relay asks for one from its isolated world, where the page's own
// scripts and its frames cannot see it; a token made for an earlier page of
// the view is refused once the view shows another.

#include <cstdint>
#include <map>
#include <string>

namespace kelvadra::shell::gtk {

class PageTokens {
public:
    // A fresh token for this page of this view; the view's tokens of other
    // pages go.
    std::string issue(const void* view, std::uint64_t page);
    // Whether `token` was issued for this view and this page.
    bool admits(const std::string& token, const void* view, std::uint64_t page) const;
    // The view is gone: its tokens go with it.
    void forget(const void* view);

private:
    struct Holder {
        const void* view;
        std::uint64_t page;
    };
    std::map<std::string, Holder> tokens_;
};

// 32 hexadecimal digits from the system's random source.
std::string random_token();

}  // namespace kelvadra::shell::gtk
