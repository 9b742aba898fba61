/*
 * Decides, before any helper process starts, whether WebKit's helpers paint on the CPU. They are
 * handed "1" only when the user has not set the variable and /dev/dri holds no render node.
 */
#include "shell/gtk/web_view_painting.h"

#include <cstdlib>
#include <system_error>

#include "shell/child_environment.h"

namespace kelvadra::shell::gtk {

namespace {

constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
    std::error_code error;
    // A missing or unreadable folder sets error, which ends the loop, so it counts as having no
    // render node.
    for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

std::optional<std::string> helper_cpu_painting(const char* user_value, bool render_node) {
    if (user_value || render_node) return std::nullopt;
    return "1";
}

void choose_web_view_painting() {
    auto choice = helper_cpu_painting(std::getenv(kCpuPaintingVariable), has_gpu_render_node("/dev/dri"));
    if (choice) set_for_web_helpers(kCpuPaintingVariable, *choice);
}

}  // namespace kelvadra::shell::gtk
