/*
 * Checks the allocator arena setting passed to the web helper processes. helper_arena_limit takes
 * MALLOC_ARENA_MAX, MALLOC_ARENA_TEST and GLIBC_TUNABLES, each null when unset. It returns "1"
 * unless the user chose an arena setting, and then it returns nothing.
 */
#include "shell/gtk/web_process_memory.h"

#include <gtest/gtest.h>

namespace {

using kelvadra::shell::gtk::helper_arena_limit;

// One row of the table; a null pointer stands for an unset variable, and an empty string for a
// variable that is set but empty.
struct ArenaCase {
    const char* name;
    const char* arena_max;
    const char* arena_test;
    const char* tunables;
    std::optional<std::string> expected;
};

TEST(HelperArenaLimit, OneArenaUnlessTheUserChose) {
    const ArenaCase cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, "1"},
        {"other tunables", nullptr, nullptr, "glibc.malloc.mmap_threshold=4194304", "1"},
        {"an empty GLIBC_TUNABLES", nullptr, nullptr, "", "1"},
        {"a tunable of another namespace named like an arena", nullptr, nullptr, "glibc.pthread.arena_max=2", "1"},
        {"an arena name only as another tunable's value", nullptr, nullptr, "glibc.elision.enable=glibc.malloc.arena_max", "1"},
        {"the user's MALLOC_ARENA_MAX", "8", nullptr, nullptr, std::nullopt},
        {"an empty MALLOC_ARENA_MAX is still the user's", "", nullptr, nullptr, std::nullopt},
        {"the user's MALLOC_ARENA_TEST", nullptr, "2", nullptr, std::nullopt},
        {"the user's arena_max tunable", nullptr, nullptr, "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=4", std::nullopt},
        {"the user's arena_test tunable", nullptr, nullptr, "glibc.malloc.arena_test=2", std::nullopt},
        {"an arena tunable after others", nullptr, nullptr, "glibc.malloc.check=0:glibc.malloc.arena_test=1", std::nullopt},
    };
    // The cases show that only a key of the colon-separated tunables list counts, and only in the
    // glibc.malloc namespace; the same name as another tunable's value, or under glibc.pthread,
    // still gives "1".
    for (const auto& c : cases)
        EXPECT_EQ(helper_arena_limit(c.arena_max, c.arena_test, c.tunables), c.expected) << c.name;
}

}  // namespace
