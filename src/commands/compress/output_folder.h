#pragma once
// The output folder of one call: the given text, else $HOME (or ".") joined
// with the product folder, created with its parents when missing.

#include <optional>
#include <string>

namespace kelvadra::commands {

inline constexpr const char* kProductFolderName = "Kelvadra";

std::string resolve_output_folder(const std::optional<std::string>& output_dir);

// A failure to create is left for each item to meet when it creates its file.
void prepare_output_folder(const std::string& folder);

}  // namespace kelvadra::commands
