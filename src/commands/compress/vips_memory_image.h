#pragma once
// Wrapping pixel memory that this program filled as a libvips image.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

// Takes ownership of `pixels` (from g_malloc): freed when the image closes.
std::expected<VipsImagePtr, std::string> image_from_pixels(void* pixels, std::size_t bytes, int width, int height,
                                                           int bands, VipsBandFormat format,
                                                           VipsInterpretation interpretation);

// Keeps `data` (from g_malloc) alive for as long as `image` is open.
void free_with_image(VipsImage* image, void* data);
// Keeps `bytes` alive for as long as `image` is open.
void keep_with_image(VipsImage* image, std::vector<std::uint8_t> bytes);

}  // namespace kelvadra::commands
