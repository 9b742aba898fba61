#pragma once
// Diagnostic lines on standard output ("[area] text").

#include <string_view>

namespace kelvadra::core {

// Writes the line and a line break at once, whole, from any thread. Line
// breaks inside the text are written as \n and \r.
void write_diagnostic(std::string_view line);

// The text up to its first "; body=": reply bodies never reach the output.
std::string_view without_reply_body(std::string_view text);

}  // namespace kelvadra::core
