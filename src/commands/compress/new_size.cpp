/*
 * Computes an item's output size in single precision: a given axis is used as is, and with
 * keep_aspect the other is scaled by the same quotient and rounded.
 */
#include "commands/compress/new_size.h"

#include <cmath>

namespace kelvadra::commands {

namespace {

// The largest single-precision value below 2^32.
constexpr float kLargestBelow2To32 = 4294967040.0f;

// Negative and NaN give zero, values past the largest float below 2^32 give the maximum, and the
// rest truncate.
std::uint32_t saturate_to_u32(float value) {
    if (std::isnan(value) || value <= 0.0f) return 0;
    if (value > kLargestBelow2To32) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t nearest(float value) { return saturate_to_u32(std::round(value)); }

}  // namespace

PixelSize new_size(PixelSize source, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height,
                   bool keep_aspect) {
    const float sw = static_cast<float>(source.width);
    const float sh = static_cast<float>(source.height);
    if (width && height) {
        if (!keep_aspect) return {*width, *height};
        // fmin passes over a quotient that is not a number.
        const float r = std::fmin(static_cast<float>(*width) / sw, static_cast<float>(*height) / sh);
        // Example: 1000 by 500 into 300 by 300 takes r = min(0.3, 0.6) = 0.3, giving 300 by 150.
        return {nearest(sw * r), nearest(sh * r)};
    }
    if (width) {
        if (!keep_aspect) return {*width, source.height};
        // Example: 1000 by 500 at width 333 gives 500 × 0.333 = 166.5, rounded to 167.
        return {*width, nearest(sh * (static_cast<float>(*width) / sw))};
    }
    if (height) {
        if (!keep_aspect) return {source.width, *height};
        return {nearest(sw * (static_cast<float>(*height) / sh)), *height};
    }
    // With neither axis given the source size is kept.
    return source;
}

}  // namespace kelvadra::commands
