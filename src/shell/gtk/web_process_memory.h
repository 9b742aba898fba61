#pragma once
// The web view's helper processes start with our environment. Each of their threads
// (page, workers, decoders, compositor) would otherwise get a malloc arena of its own,
// and an arena keeps what it freed (up to 64 MiB of a run's pixel buffers each) long
// after; in one shared arena the freed buffers are reused and given back. No other
// child gets the limit (see shell/child_environment.h).

#include <optional>
#include <string>

namespace kelvadra::shell::gtk {

// The MALLOC_ARENA_MAX to hand the helpers, given the current MALLOC_ARENA_MAX,
// MALLOC_ARENA_TEST and GLIBC_TUNABLES (null when unset); none where the user has
// made an arena setting already.
std::optional<std::string> helper_arena_limit(const char* arena_max, const char* arena_test, const char* tunables);

// Puts that limit into the environment: before any thread or helper process starts.
void limit_helper_malloc_arenas();

}  // namespace kelvadra::shell::gtk
