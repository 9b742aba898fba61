#pragma once
// The output size of one item from the source size and the wanted size.

#include <cstdint>
#include <optional>

namespace kelvadra::commands {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Single-precision arithmetic, each quotient taken before it is multiplied,
// halves rounded away from zero, and a saturating conversion back to 32
// bits: the sizes callers expect, down to the rounding of huge wanted sizes.
PixelSize new_size(PixelSize source, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height,
                   bool keep_aspect);

}  // namespace kelvadra::commands
