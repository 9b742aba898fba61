#include "core/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "core/unicode_text.h"

namespace kelvadra::core {

std::string diagnostic_text(std::string_view line) {
    // Texts from outside (a nickname, a received state) can neither start a
    // line of their own nor drive the terminal: every control character is
    // written as an escape. Malformed bytes are decoded first, so that a
    // stray byte cannot act as an 8-bit control either.
    static constexpr char hex[] = "0123456789abcdef";
    const std::string text = decode_utf8_lossy(line);
    std::string whole;
    whole.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        unsigned control = byte(i);
        if (control == 0xC2 && i + 1 < text.size() && byte(i + 1) <= 0x9F) control = byte(++i);  // U+0080 to U+009F
        else if (control >= 0x20 && control != 0x7F) {
            whole += text[i];
            continue;
        }
        switch (control) {
        case '\n': whole += "\\n"; break;
        case '\r': whole += "\\r"; break;
        case '\t': whole += "\\t"; break;
        default:
            whole += "\\u00";
            whole += hex[control >> 4];
            whole += hex[control & 0x0F];
        }
    }
    return whole;
}

void write_diagnostic(std::string_view line) {
    static std::mutex output_lock;
    std::string whole = diagnostic_text(line);
    whole += '\n';
    std::lock_guard guard(output_lock);
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

std::string_view without_reply_body(std::string_view text) {
    return text.substr(0, text.find("; body="));
}

}  // namespace kelvadra::core
