#pragma once
// Streams an 8-bit image from libvips into a row encoder, strip by strip.

#include <expected>
#include <string>

#include "commands/compress/new_size.h"
#include "commands/compress/row_encoder.h"
#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

// `image` has the encoder's band count and `size`; it is null when `size`
// has a zero side, which the encoder then refuses.
std::expected<void, std::string> encode_image(VipsImage* image, PixelSize size, RowEncoder& encoder);

}  // namespace kelvadra::commands
