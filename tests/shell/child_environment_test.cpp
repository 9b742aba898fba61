/*
 * Tests the two helpers that keep variables meant only for the web helper processes out of what
 * other child processes inherit. without_helper_variables filters a list of NAME=VALUE entries by
 * whole name, keeping the order of the rest. set_for_web_helpers puts a variable into this
 * process's own environment, and environment_for_other_children then returns that environment with
 * such variables left out.
 */
#include "shell/child_environment.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace kelvadra::shell {
namespace {

using Environment = std::vector<std::string>;

// Each case gives the environment, the names set only for the helpers, and what should remain. A
// name is the text before the first '=', or the whole entry when it has none, so
// "NOTE=MALLOC_ARENA_MAX=1" stays and a bare "MALLOC_ARENA_MAX" goes.
TEST(ChildEnvironment, LeavesOutOnlyTheHelpersVariables) {
    struct Case {
        const char* name;
        Environment environment, helper_only, expected;
    } cases[] = {
        {"nothing set for the helpers", {"PATH=/bin", "MALLOC_ARENA_MAX=8"}, {}, {"PATH=/bin", "MALLOC_ARENA_MAX=8"}},
        {"the helpers' limit is left out",
         {"PATH=/bin", "MALLOC_ARENA_MAX=1", "HOME=/h"},
         {"MALLOC_ARENA_MAX"},
         {"PATH=/bin", "HOME=/h"}},
        {"names are matched whole",
         {"MALLOC_ARENA_MAX_X=1", "XMALLOC_ARENA_MAX=1", "MALLOC_ARENA_MAX=1"},
         {"MALLOC_ARENA_MAX"},
         {"MALLOC_ARENA_MAX_X=1", "XMALLOC_ARENA_MAX=1"}},
        {"a value holding the name stays", {"NOTE=MALLOC_ARENA_MAX=1"}, {"MALLOC_ARENA_MAX"}, {"NOTE=MALLOC_ARENA_MAX=1"}},
        {"an entry without a value", {"EMPTY", "MALLOC_ARENA_MAX"}, {"MALLOC_ARENA_MAX"}, {"EMPTY"}},
    };
    for (const auto& c : cases) EXPECT_EQ(without_helper_variables(c.environment, c.helper_only), c.expected) << c.name;
}

TEST(ChildEnvironment, OtherChildrenGetTheEnvironmentWithoutWhatWasSetForTheHelpers) {
    // Cleared first, so a value left by an earlier run in this process cannot decide the result.
    unsetenv("KELVADRA_HELPER_PROBE");
    setenv("KELVADRA_KEPT_PROBE", "kept", 1);
    set_for_web_helpers("KELVADRA_HELPER_PROBE", "1");
    ASSERT_STREQ(std::getenv("KELVADRA_HELPER_PROBE"), "1");  // there for the helpers to inherit

    const Environment children = environment_for_other_children();
    auto has = [&](const std::string& entry) { return std::find(children.begin(), children.end(), entry) != children.end(); };
    EXPECT_FALSE(has("KELVADRA_HELPER_PROBE=1"));
    EXPECT_TRUE(has("KELVADRA_KEPT_PROBE=kept"));
    // Both probes are removed, because the environment is shared by every later test in the
    // process.
    unsetenv("KELVADRA_HELPER_PROBE");
    unsetenv("KELVADRA_KEPT_PROBE");
}

}  // namespace
}  // namespace kelvadra::shell
