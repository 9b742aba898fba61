#pragma once
// Diagnostic lines on standard output ("[area] text").

#include <string>
#include <string_view>

namespace kelvadra::core {

// Writes the line and a line break at once, whole, from any thread.
// Control characters inside the text (C0, DEL and C1) are written as \n,
// \r, \t or \u00xx.
void write_diagnostic(std::string_view line);

// The line as write_diagnostic writes it, without its line break.
std::string diagnostic_text(std::string_view line);

// The text up to its first "; body=": reply bodies never reach the output.
std::string_view without_reply_body(std::string_view text);

}  // namespace kelvadra::core
