/*
 * Chooses and creates the folder that outputs go to.
 */
#include "commands/compress/output_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <glib.h>
#include <sys/stat.h>

#include "commands/compress/output_naming.h"

namespace kelvadra::commands {

std::string resolve_output_folder(const std::optional<std::string>& output_dir) {
    if (output_dir) return *output_dir;
    const char* home = std::getenv("HOME");
    std::string base = ".";
    // HOME is used only when set and valid UTF-8; otherwise the product folder goes under the
    // current directory.
    if (home != nullptr && g_utf8_validate(home, -1, nullptr)) base = home;
    return join_path(base, kProductFolderName);
}

void prepare_output_folder(const std::string& folder) {
    struct stat st{};
    // Anything already at the path is left alone; creation errors are discarded.
    if (::stat(folder.c_str(), &st) == 0) return;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

}  // namespace kelvadra::commands
