#pragma once
// Resizing to an exact size with a Lanczos3 filter, each axis on its own,
// enlarging as well as reducing.

#include <expected>
#include <string>

#include "commands/compress/new_size.h"
#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

// `target` has no zero side. Fails, rather than allocating, when the resized
// image would exceed the pixel budget.
std::expected<VipsImagePtr, std::string> resize_exact(VipsImagePtr image, PixelSize target);

}  // namespace kelvadra::commands
