#pragma once
// How the web view paints. WebKit paints with Skia on the GPU by default; a machine
// without a GPU render node has only software GL for that (llvmpipe), slower there
// than Skia's own CPU raster: the first preview of a 12-megapixel photo held the page's
// thread up to 200 ms (50-60 ms on the CPU), and every photo took longer to show. There
// the helpers are told to paint on the CPU.

#include <filesystem>
#include <optional>
#include <string>

namespace kelvadra::shell::gtk {

// Whether `dri_folder` (normally /dev/dri) holds a GPU render node (renderD*).
bool has_gpu_render_node(const std::filesystem::path& dri_folder);

// The WEBKIT_SKIA_ENABLE_CPU_RENDERING to hand the helpers, given the current value
// (null when unset) and whether a render node exists; none where the user has set it
// or the machine has a GPU to paint with.
std::optional<std::string> helper_cpu_painting(const char* user_value, bool render_node);

// Puts that choice into the environment: before any thread or helper process starts.
void choose_web_view_painting();

}  // namespace kelvadra::shell::gtk
