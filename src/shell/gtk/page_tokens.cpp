/*
 * Issues random 128-bit tokens bound to a view and a page number, and checks them; a view holds at
 * most one token, since issuing one drops the view's older ones.
 */
#include "shell/gtk/page_tokens.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace kelvadra::shell::gtk {

std::string random_token() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        // A call interrupted by a signal is retried; any other failure throws rather than return a
        // partial token.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("no random bytes for a page token");
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // Each byte becomes two hex digits, high half first, so 16 bytes give 32 characters.
        token.push_back(digits[byte >> 4]);
        token.push_back(digits[byte & 15]);
    }
    return token;
}

std::string PageTokens::issue(const void* view, std::uint64_t page) {
    forget(view);
    std::string token = random_token();
    tokens_[token] = {view, page};
    return token;
}

bool PageTokens::admits(const std::string& token, const void* view, std::uint64_t page) const {
    auto it = tokens_.find(token);
    return it != tokens_.end() && it->second.view == view && it->second.page == page;
}

void PageTokens::forget(const void* view) {
    std::erase_if(tokens_, [view](const auto& entry) { return entry.second.view == view; });
}

}  // namespace kelvadra::shell::gtk
