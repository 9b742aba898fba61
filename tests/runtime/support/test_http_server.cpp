/*
 * Implements the scripted test server: one background thread runs an io_context whose accept loop
 * hands each connection to a coroutine of its own. Each coroutine reads the request head and any
 * Content-Length body, then records the request and asks the current handler for a reply under one
 * mutex. It then writes the reply's raw bytes, any filler, an endless drip or a long hang, and
 * finally shuts the socket. The test thread only touches the handler and the recorded requests,
 * both behind that mutex.
 */
#include "test_http_server.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace kelvadra::testing {
namespace {

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits the first line at its first two spaces into method and target, then takes each following
// CRLF-separated line with a colon as a header: name lower-cased, leading spaces trimmed from the
// value. Lines without a colon, including the empty line that ends the head, are skipped, and a
// repeated header keeps its last value.
RecordedRequest parse_head(const std::string& head) {
    RecordedRequest request;
    std::size_t pos = head.find("\r\n");
    const std::string first = head.substr(0, pos);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.find(' ', sp1 + 1);
    request.method = first.substr(0, sp1);
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const auto next = head.find("\r\n", pos + 2);
        const std::string line = head.substr(pos + 2, next - pos - 2);
        pos = next;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers[lower(line.substr(0, colon))] = value;
    }
    return request;
}

}  // namespace

ScriptedReply http_reply(int status, const std::string& reason, const std::string& body,
                         const std::string& content_type) {
    return ScriptedReply{"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + content_type +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                             body,
                         false};
}

ScriptedReply json_reply(const std::string& body) { return http_reply(200, "OK", body); }

TestHttpServer::TestHttpServer()
    : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      handler_([](const RecordedRequest&) { return json_reply("{}"); }) {
    // Binding port 0 lets the system choose a free port, which is read back here so base_url and
    // port report the real one.
    port_ = acceptor_.local_endpoint().port();
    // The accept loop is spawned before the thread starts running io_ and never exits on its own;
    // stopping the context in the destructor ends it.
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            for (;;) {
                auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
                serve(std::move(socket));
            }
        },
        asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

TestHttpServer::~TestHttpServer() {
    // Stopping the context abandons any connection still parked, such as a hanging or dripping
    // one, so the join does not wait on them.
    io_.stop();
    thread_.join();
}

std::string TestHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestHttpServer::set_reply(ScriptedReply reply) {
    // The reply is copied into the handler, so every later request gets the same scripted bytes.
    set_handler([reply](const RecordedRequest&) { return reply; });
}

void TestHttpServer::set_handler(std::function<ScriptedReply(const RecordedRequest&)> handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void TestHttpServer::serve(asio::ip::tcp::socket accepted) {
    asio::co_spawn(
        io_,
        [this, socket = std::move(accepted)]() mutable -> asio::awaitable<void> {
            try {
                std::string buffer;
                // head_end counts the bytes up to and including the blank line, and read_until may
                // have read past it; those extra bytes are the start of the body.
                const auto head_end =
                    co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n", asio::use_awaitable);
                RecordedRequest request = parse_head(buffer.substr(0, head_end));
                std::size_t length = 0;
                if (auto it = request.headers.find("content-length"); it != request.headers.end())
                    length = std::stoul(it->second);
                request.body = buffer.substr(head_end);
                // Only the missing part is read, exactly that many bytes; with no Content-Length
                // the length stays 0 and the body is whatever arrived with the head.
                if (request.body.size() < length) {
                    std::string rest(length - request.body.size(), '\0');
                    co_await asio::async_read(socket, asio::buffer(rest), asio::use_awaitable);
                    request.body += rest;
                }
                ScriptedReply reply;
                {
                    // Recording and choosing the reply under the same lock keeps both consistent
                    // with set_handler and requests called from the test thread.
                    std::lock_guard guard(lock_);
                    requests_.push_back(request);
                    reply = handler_(request);
                }
                if (!reply.raw.empty()) co_await asio::async_write(socket, asio::buffer(reply.raw), asio::use_awaitable);
                // Filler goes out in pieces of at most 1 MiB: 64 MiB of filler, for example, is 64
                // writes of 1,048,576 blanks, while zero filler makes an empty piece and no writes
                // at all.
                const std::string filler(std::min<std::size_t>(reply.filler_bytes, 1 << 20), ' ');
                for (std::size_t left = reply.filler_bytes; left > 0; left -= std::min(left, filler.size()))
                    co_await asio::async_write(socket, asio::buffer(filler, std::min(left, filler.size())),
                                               asio::use_awaitable);
                // The drip loop never ends normally; it stops only when a write throws because the
                // client left. So hang and the shutdown below are reached only by replies without
                // a drip.
                if (reply.drip_every.count() > 0) {
                    asio::steady_timer pause(socket.get_executor());
                    for (;;) {
                        pause.expires_after(reply.drip_every);
                        co_await pause.async_wait(asio::use_awaitable);
                        co_await asio::async_write(socket, asio::buffer(" ", 1), asio::use_awaitable);
                    }
                }
                if (reply.hang) {
                    // A 24 hour timer keeps the socket open without sending a byte; in practice it
                    // ends only when the server is destroyed and its context stopped.
                    asio::steady_timer forever(socket.get_executor(), std::chrono::hours(24));
                    co_await forever.async_wait(asio::use_awaitable);
                }
                // Shutting down both directions tells the client no more bytes follow, which is
                // how a reply without Content-Length ends.
                socket.shutdown(asio::ip::tcp::socket::shutdown_both);
            } catch (const std::exception&) {
                // The client went away; nothing to answer.
            }
        },
        asio::detached);
}

}  // namespace kelvadra::testing
