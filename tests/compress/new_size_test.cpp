/*
 * Checks new_size against a table of cases. Each case gives a source size, an optional target
 * width and height, and the keep_aspect flag, together with the size new_size must return.
 */
#include <gtest/gtest.h>

#include "commands/compress/new_size.h"

namespace kelvadra::commands {
namespace {

struct SizeCase {
    PixelSize source;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    bool keep_aspect;
    PixelSize expected;
};

// An absent target prints as 0, the same as a target of 0.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.source.width << "x" << c.source.height << " W " << c.width.value_or(0) << " H " << c.height.value_or(0);
}

class NewSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(NewSize, FollowsTheTable) {
    const SizeCase& c = GetParam();
    const PixelSize got = new_size(c.source, c.width, c.height, c.keep_aspect);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
}

constexpr auto none = std::nullopt;

// With both targets and keep_aspect, the result fits inside them: 4000 x 3000 into 1920 x 1080
// scales by the smaller factor, 1080 / 3000 = 0.36, giving 1440 x 1080. A target width of 0 with
// keep_aspect gives 0 x 0. 16777217 is 2^24 + 1, the first integer a float cannot hold exactly,
// yet the given width comes back exact.
INSTANTIATE_TEST_SUITE_P(
    Table, NewSize,
    ::testing::Values(
        SizeCase{{1000, 667}, 500, none, true, {500, 334}},  // 333.5 rounds away from zero
        SizeCase{{1000, 667}, 300, none, true, {300, 200}},
        SizeCase{{1000, 667}, 500, none, false, {500, 667}},
        SizeCase{{4000, 3000}, 1920, 1080, true, {1440, 1080}},
        SizeCase{{4000, 3000}, 1920, 1080, false, {1920, 1080}},
        SizeCase{{4000, 3000}, none, 1080, true, {1440, 1080}},
        SizeCase{{4000, 3000}, none, 1080, false, {4000, 1080}},
        SizeCase{{4000, 3000}, none, none, true, {4000, 3000}},
        SizeCase{{4000, 3000}, none, none, false, {4000, 3000}},
        SizeCase{{100, 50}, 400, 400, true, {400, 200}},  // enlarging keeps the ratio too
        SizeCase{{1000, 667}, 0, none, false, {0, 667}},
        SizeCase{{1000, 667}, 0, none, true, {0, 0}},
        SizeCase{{1000, 667}, 0, 0, true, {0, 0}},
        // Single precision: 7 * (1 / 3) rounds to 2.
        SizeCase{{3, 7}, 1, none, true, {1, 2}},
        // Saturation: far beyond 2^32 becomes the largest 32-bit value.
        SizeCase{{1, 1000}, 4294967295u, none, true, {4294967295u, 4294967295u}},
        SizeCase{{1000, 1}, none, 4294967295u, false, {1000, 4294967295u}},
        SizeCase{{16777217, 2}, 16777217, none, true, {16777217, 2}}));

}  // namespace
}  // namespace kelvadra::commands
