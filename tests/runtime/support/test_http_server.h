#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests: it records each
// request and answers with the raw bytes of a scripted reply, then closes
// the connection or keeps it open without another byte. Hostile replies
// stream filler after the raw bytes, or drip it slowly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace kelvadra::testing {

struct RecordedRequest {
    std::string method;
    std::string target;                         // as sent: "/path?query" or an absolute URL via a proxy
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct ScriptedReply {
    std::string raw;     // everything written back, head and body
    bool hang = false;   // keep the connection open after `raw`
    // After `raw`: this many blanks, written as fast as the client reads.
    std::size_t filler_bytes = 0;
    // After `raw` (and the filler): one blank each interval, until the
    // client goes away.
    std::chrono::milliseconds drip_every{0};
};

// A complete reply with Content-Length and Connection: close.
ScriptedReply http_reply(int status, const std::string& reason, const std::string& body,
                         const std::string& content_type = "application/json");
ScriptedReply json_reply(const std::string& body);  // 200 OK

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();

    std::string base_url() const;  // "http://127.0.0.1:<port>"
    std::uint16_t port() const { return port_; }

    // Answers every following request; the default answers 200 with {}.
    void set_reply(ScriptedReply reply);
    void set_handler(std::function<ScriptedReply(const RecordedRequest&)> handler);

    std::vector<RecordedRequest> requests() const;

private:
    void serve(asio::ip::tcp::socket socket);

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    std::function<ScriptedReply(const RecordedRequest&)> handler_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace kelvadra::testing
