#pragma once
// Farbfeld: "farbfeld", width and height as 32-bit big-endian, then
// 16-bit big-endian RGBA rows. No library here reads it.

#include <expected>
#include <string>

#include "commands/compress/file_reader.h"
#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

// A 4-band 16-bit image, or the reason it cannot be read.
std::expected<VipsImagePtr, std::string> read_farbfeld(BufferedFileReader& reader);

}  // namespace kelvadra::commands
