#include "core/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace kelvadra::core {

void write_diagnostic(std::string_view line) {
    static std::mutex output_lock;
    std::string whole(line);
    whole += '\n';
    std::lock_guard guard(output_lock);
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

std::string_view without_reply_body(std::string_view text) {
    return text.substr(0, text.find("; body="));
}

}  // namespace kelvadra::core
