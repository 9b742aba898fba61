#include "core/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace kelvadra::core {

void write_diagnostic(std::string_view line) {
    static std::mutex output_lock;
    // One line each: texts from outside (a nickname, a received state)
    // cannot start a line of their own.
    std::string whole;
    whole.reserve(line.size() + 1);
    for (unsigned char c : line) {
        if (c == '\n') whole += "\\n";
        else if (c == '\r') whole += "\\r";
        else whole += static_cast<char>(c);
    }
    whole += '\n';
    std::lock_guard guard(output_lock);
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

std::string_view without_reply_body(std::string_view text) {
    return text.substr(0, text.find("; body="));
}

}  // namespace kelvadra::core
