#pragma once
// Small text rules shared by the compression files.

#include <string>
#include <system_error>

namespace kelvadra::commands {

// Letter case folded for ASCII only: the words compared here are ASCII.
inline std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The operating system's description of an errno value.
inline std::string system_message(int error) { return std::system_category().message(error); }

}  // namespace kelvadra::commands
