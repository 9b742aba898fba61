#pragma once
// GTK calls us from C: an exception that unwinds into its frames ends the
// process. Every callback of ours runs its body through `guarded`.

#include <exception>
#include <string>
#include <type_traits>

namespace kelvadra::shell::gtk {

// The text of the exception being handled; call only inside a catch.
std::string current_exception_text();

// Writes where an exception stopped and what it said, as a warning.
void report_escaped(const char* where);

// Runs `body`; on an exception reports it and gives `fallback`.
template <typename Body, typename Result = std::invoke_result_t<Body&>>
Result guarded(const char* where, Body&& body, Result fallback) {
    try {
        return body();
    } catch (...) {
        report_escaped(where);
        return fallback;
    }
}

template <typename Body>
void guarded(const char* where, Body&& body) {
    try {
        body();
    } catch (...) {
        report_escaped(where);
    }
}

}  // namespace kelvadra::shell::gtk
