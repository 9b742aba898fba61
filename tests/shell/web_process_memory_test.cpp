#include "shell/gtk/web_process_memory.h"

#include <gtest/gtest.h>

namespace {

using kelvadra::shell::gtk::helper_arena_limit;

struct ArenaCase {
    const char* name;
    const char* arena_max;
    const char* tunables;
    std::optional<std::string> expected;
};

TEST(HelperArenaLimit, OneArenaUnlessTheUserChose) {
    const ArenaCase cases[] = {
        {"nothing set", nullptr, nullptr, "1"},
        {"other tunables", nullptr, "glibc.malloc.mmap_threshold=4194304", "1"},
        {"the user's MALLOC_ARENA_MAX", "8", nullptr, std::nullopt},
        {"an empty MALLOC_ARENA_MAX is still the user's", "", nullptr, std::nullopt},
        {"the user's arena tunable", nullptr, "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=4", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(helper_arena_limit(c.arena_max, c.tunables), c.expected) << c.name;
}

}  // namespace
