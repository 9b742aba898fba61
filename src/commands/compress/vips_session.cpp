#include "commands/compress/vips_session.h"

#include <mutex>
#include <optional>
#include <string_view>

namespace kelvadra::commands {

namespace {

std::mutex capture_mutex;
int capture_depth = 0;
std::string captured_warnings;

// Adds a line unless it is empty or already there (libvips repeats a
// warning for each tile that meets the same fault).
void append_line(std::string& text, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || ("; " + text + "; ").find("; " + std::string(line) + "; ") != std::string::npos) return;
    if (!text.empty()) text += "; ";
    text += line;
}

// libvips logs some decoder failures only as warnings; they belong to the
// item's error text, and the command prints nothing.
// Runs inside the library, on any of its threads: nothing may be thrown
// through its frames.
void on_vips_log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) noexcept {
    try {
        std::lock_guard lock(capture_mutex);
        if (capture_depth > 0) {
            append_line(captured_warnings, message != nullptr ? message : "");
            return;
        }
    } catch (...) {
        return;  // a lost warning line; the failure itself still reaches the item
    }
    g_log_default_handler(domain, level, message, nullptr);
}

std::string start_vips() {
    if (vips_init("kelvadra") != 0) {
        std::string text;
        append_line(text, vips_error_buffer());
        return text.empty() ? "the image library could not start" : text;
    }
    // Cached operations would keep one item's pixels alive into the next.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), on_vips_log,
                      nullptr);
    return {};
}

}  // namespace

std::expected<void, std::string> ensure_vips() {
    static const std::string failure = start_vips();  // thread-safe, once
    if (!failure.empty()) return std::unexpected(failure);
    return {};
}

VipsDiagnostics::VipsDiagnostics() {
    std::lock_guard lock(capture_mutex);
    if (capture_depth++ == 0) captured_warnings.clear();
    vips_error_clear();
}

VipsDiagnostics::~VipsDiagnostics() {
    std::lock_guard lock(capture_mutex);
    --capture_depth;
    vips_error_clear();
}

std::string vips_failure_text() {
    std::string text;
    std::string_view errors = vips_error_buffer();
    while (!errors.empty()) {
        const auto end = errors.find('\n');
        append_line(text, errors.substr(0, end));
        if (end == std::string_view::npos) break;
        errors.remove_prefix(end + 1);
    }
    if (text.empty()) {
        std::lock_guard lock(capture_mutex);
        text = captured_warnings;
    }
    return text.empty() ? "the image library failed without a description" : text;
}

bool vips_error_recorded() { return vips_error_buffer()[0] != '\0'; }

}  // namespace kelvadra::commands
