#pragma once
// Enlarging with a Lanczos3 filter. libvips enlarges with a bicubic
// interpolator only, so each enlarged axis is resampled here.

#include <expected>
#include <string>

#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

// Enlarges the axes whose target is larger than the image and leaves the
// others as they are; keeps the band layout, sample format and colour
// interpretation (uchar, ushort and float samples; others become float).
std::expected<VipsImagePtr, std::string> lanczos_enlarge(VipsImagePtr image, int target_width, int target_height);

}  // namespace kelvadra::commands
