#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/compress/compress_records.h"

namespace kelvadra::commands {

// Decodes, optionally resizes and writes each item as a new PNG or JPEG file
// in the output folder (the given text, else $HOME/Kelvadra or ./Kelvadra).
// Never fails as a whole: each item reports its own outcome.
std::vector<CompressResult> compress_images(const std::vector<CompressItem>& items,
                                            const std::optional<std::string>& output_dir);

}  // namespace kelvadra::commands
