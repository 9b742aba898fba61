#pragma once
// An HTTP client on libcurl, driven by the task runtime: a request that
// waits on the network holds no thread. Each call makes its own client and
// connections and drops them when it ends. Proxy variables (http_proxy,
// https_proxy, all_proxy, no_proxy) are honoured by libcurl itself.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

namespace kelvadra::runtime {

// Ample for any reply of the services the program talks to.
inline constexpr std::size_t kDefaultMaxBodyBytes = 4 * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> body;
    // From connecting until the whole body has been read; none by default.
    std::optional<std::chrono::milliseconds> total_timeout;
    // A connection (TLS included) not made within this time, or a transfer
    // slower than one byte a second for this long (speed measured over the
    // last few seconds), fails the request; none by default.
    std::optional<std::chrono::seconds> stall_limit = std::nullopt;
    // A longer body is not read on: the request fails as a body failure.
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
};

struct HttpResponse {
    int status = 0;
    std::string body;  // raw bytes
};

enum class HttpFailure {
    ClientSetup,  // the client could not be made
    Request,      // no response head: bad URL, no connection, timeout, protocol error
    Body,         // the head arrived, the body could not be read whole
};

struct HttpError {
    HttpFailure kind;
    // One line naming the kind of failure and, where the request got that
    // far, its URL without the query.
    std::string message;
};

asio::awaitable<std::expected<HttpResponse, HttpError>> perform_http(HttpRequest request);

// "200 OK", "502 Bad Gateway", "599 <unknown status code>".
std::string status_line(int status);

}  // namespace kelvadra::runtime
