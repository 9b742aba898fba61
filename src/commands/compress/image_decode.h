#pragma once
// Decoding a source file with the decoder named by its extension (letter
// case ignored; the contents are not sniffed).

#include <expected>
#include <string>

#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

// The decoded image, still lazy where the format streams. Refuses images
// whose pixels would need more than the pixel budget before decoding them.
std::expected<VipsImagePtr, std::string> decode_image(const std::string& path);

// Whether the source's pixels must be read on one worker thread: this
// libvips's OpenEXR loader can abort the process when a tile of a damaged
// file fails while other workers still ask for work.
bool reads_on_one_thread(const std::string& path);

}  // namespace kelvadra::commands
