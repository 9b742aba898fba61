#include "shell/gtk/web_process_memory.h"

#include <cstdlib>
#include <ranges>
#include <string_view>

#include "shell/child_environment.h"

namespace kelvadra::shell::gtk {

namespace {

// GLIBC_TUNABLES is a list of name=value items separated by colons.
bool sets_an_arena_tunable(std::string_view tunables) {
    for (auto item : tunables | std::views::split(':')) {
        const std::string_view text(item.begin(), item.end());
        if (text.substr(0, text.find('=')).starts_with("glibc.malloc.arena_")) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> helper_arena_limit(const char* arena_max, const char* arena_test, const char* tunables) {
    if (arena_max || arena_test) return std::nullopt;
    if (tunables && sets_an_arena_tunable(tunables)) return std::nullopt;
    // Measured on runs of large photos: one arena ran as fast as none and held the least;
    // two and four held more and ran no faster.
    return "1";
}

void limit_helper_malloc_arenas() {
    auto limit = helper_arena_limit(std::getenv("MALLOC_ARENA_MAX"), std::getenv("MALLOC_ARENA_TEST"),
                                    std::getenv("GLIBC_TUNABLES"));
    if (limit) set_for_web_helpers("MALLOC_ARENA_MAX", *limit);
}

}  // namespace kelvadra::shell::gtk
