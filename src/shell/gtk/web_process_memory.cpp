#include "shell/gtk/web_process_memory.h"

#include <cstdlib>
#include <string_view>

namespace kelvadra::shell::gtk {

std::optional<std::string> helper_arena_limit(const char* arena_max, const char* tunables) {
    if (arena_max) return std::nullopt;
    if (tunables && std::string_view(tunables).find("glibc.malloc.arena_max") != std::string_view::npos)
        return std::nullopt;
    // Measured on runs of large photos: one arena ran as fast as none and held the least;
    // two and four held more and ran no faster.
    return "1";
}

void limit_helper_malloc_arenas() {
    auto limit = helper_arena_limit(std::getenv("MALLOC_ARENA_MAX"), std::getenv("GLIBC_TUNABLES"));
    if (limit) setenv("MALLOC_ARENA_MAX", limit->c_str(), 0);
}

}  // namespace kelvadra::shell::gtk
