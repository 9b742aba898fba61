#pragma once
// Bringing a working image to the encoders' 8-bit layouts.

#include <expected>
#include <string>

#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

// 8-bit sRGB, three bands: alpha is dropped without blending.
std::expected<VipsImagePtr, std::string> to_rgb8(VipsImagePtr image);

// 8-bit sRGB with alpha: an image without alpha becomes fully opaque.
std::expected<VipsImagePtr, std::string> to_rgba8(VipsImagePtr image);

}  // namespace kelvadra::commands
