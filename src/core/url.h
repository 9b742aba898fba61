#pragma once
// A URL parser for absolute URLs after the WHATWG URL Standard, covering
// what the login window needs: scheme, credentials, host (domain names
// lower-cased), port, path with dot segments resolved, query and fragment,
// and their serialisation. International domain names are refused.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvadra::core {

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // none for the scheme's default
    std::string path;                   // "/a/b", or an opaque path ("x@y" of mailto:x@y)
    std::optional<std::string> query;   // without "?"
    std::optional<std::string> fragment;

    // The whole URL as the standard serialises it.
    std::string serialize() const;
    // Scheme, host, port and path only, without credentials, query and
    // fragment: what may go to the diagnostics.
    std::string serialize_without_query() const;
};

// Fails with a short English description ("relative URL without a base",
// "empty host", "invalid port number", ...).
std::expected<Url, std::string> parse_url(std::string_view input);

}  // namespace kelvadra::core
