/*
 * Drives perform_http against the local scripted TestHttpServer and checks what comes back: the
 * parsed reply on success, or an HttpError whose kind separates failures before a reply head
 * arrived (Request) from failures while the body was read (Body). Each test first sets the
 * server's reply, then runs one request to completion on the runtime pool with run_task, and
 * inspects the server's recorded requests where it matters. Hostile replies come from the server's
 * hang, filler and drip options. The proxy test changes process environment variables that every
 * other test in the process also sees.
 */
#include <chrono>
#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

#include "run_task.h"
#include "runtime/http_client.h"
#include "test_http_server.h"

namespace kelvadra::runtime {
namespace {

using namespace std::chrono_literals;
using testing::http_reply;
using testing::run_task;
using testing::ScriptedReply;
using testing::TestHttpServer;

// Builds a bare GET with no headers or body; total_timeout stays unset unless a test passes one,
// so only those tests put a deadline on the whole request.
HttpRequest get(std::string url, std::optional<std::chrono::milliseconds> total_timeout = std::nullopt) {
    return {.method = "GET", .url = std::move(url), .headers = {}, .body = std::nullopt, .total_timeout = total_timeout};
}

TEST(HttpClient, PostsTheBodyWithItsHeadersAndReadsTheReply) {
    TestHttpServer server;
    // The status, reason and JSON body all come straight from the scripted reply, so the client
    // must hand back a 201 unchanged rather than treating only 200 as success.
    server.set_reply(http_reply(201, "Created", "{\"ok\":1}"));
    auto result = run_task(perform_http({.method = "POST",
                                         .url = server.base_url() + "/x",
                                         .headers = {"Content-Type: application/x-www-form-urlencoded"},
                                         .body = "a=1&b=2",
                                         .total_timeout = std::nullopt}));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, "{\"ok\":1}");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/x");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    // The server stores header names in lower case, which is why the lookup uses content-type
    // while the request sent Content-Type.
    EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
}

TEST(HttpClient, LargeBodyIsReadWhole) {
    TestHttpServer server;
    // 3 * 1024 * 1024 is 3,145,728 bytes; only the size is compared, so the check is that no part
    // of a large body is lost or cut.
    std::string body(3 * 1024 * 1024, 'x');
    server.set_reply(http_reply(200, "OK", body, "text/plain"));
    auto result = run_task(perform_http(get(server.base_url() + "/big")));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->body.size(), body.size());
}

TEST(HttpClient, FailuresAreClassifiedByHowFarTheRequestGot) {
    TestHttpServer server;
    // An empty raw reply with hang false means the server reads the request, writes nothing and
    // shuts the socket, so no head ever arrives. The cut body declares 100 bytes but sends only 5,
    // so the head was complete and the failure counts as Body.
    struct Case {
        const char* name;
        ScriptedReply reply;
        HttpFailure kind;
    } cases[] = {
        {"closed before the head", {"", false}, HttpFailure::Request},
        {"garbage instead of a head", {"NOT HTTP\r\n\r\n", false}, HttpFailure::Request},
        {"body cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":", false}, HttpFailure::Body},
    };
    for (const auto& c : cases) {
        server.set_reply(c.reply);
        // The query carries a marker word, and the check below requires every error message, in
        // each failure kind, to leave the query out.
        auto result = run_task(perform_http(get(server.base_url() + "/f?secret=1")));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().message;
        EXPECT_EQ(result.error().message.find("secret"), std::string::npos) << c.name;
    }
}

TEST(HttpClient, NoServerListeningIsARequestFailureNamingTheUrl) {
    std::string url;
    {
        // The server lives only inside this block, so once it is destroyed nothing listens on its
        // port and the connection itself fails; the message must still name the URL.
        TestHttpServer closed;
        url = closed.base_url() + "/gone";
    }
    auto result = run_task(perform_http(get(url)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpFailure::Request);
    EXPECT_NE(result.error().message.find(url), std::string::npos) << result.error().message;
}

TEST(HttpClient, UnusableUrlsAreRequestFailures) {
    // None of these is an http or https URL, and each must fail with the same Request kind as a
    // failed connection.
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
        auto result = run_task(perform_http(get(url)));
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error().kind, HttpFailure::Request) << url;
    }
}

TEST(HttpClient, TotalTimeoutCoversAWaitForTheHead) {
    TestHttpServer server;
    // An empty raw reply with hang true: the server reads the request, sends nothing and keeps the
    // socket open, so only the 300 ms total timeout can end the wait, and its message must say it
    // timed out.
    server.set_reply({"", true});
    auto result = run_task(perform_http(get(server.base_url() + "/slow", 300ms)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpFailure::Request) << result.error().message;
    EXPECT_NE(result.error().message.find("timed out"), std::string::npos) << result.error().message;
}

TEST(HttpClient, TotalTimeoutCoversTheBody) {
    TestHttpServer server;
    // The head is complete and promises 50 bytes, but only the 7 of partial follow before the
    // server hangs; the same 300 ms deadline now runs out during the body, so the kind is Body
    // rather than Request.
    server.set_reply({"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\npartial", true});
    auto result = run_task(perform_http(get(server.base_url() + "/slow", 300ms)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpFailure::Body) << result.error().message;
}

TEST(HttpClient, BodiesBeyondTheLimitAreBodyFailures) {
    TestHttpServer server;
    const std::string endless_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"succ\":1}";
    // 64u << 20 is 67,108,864 filler blanks streamed after the raw bytes. In the first case the
    // body has no length and the filler just extends it; the second declares 2147483648, which is
    // 2^31; in the third the chunk size line is hex, so 4000000 declares one chunk of 0x4000000 =
    // 67,108,864 bytes.
    struct Case {
        const char* name;
        ScriptedReply reply;
    } cases[] = {
        {"a body without length that goes on", {endless_head, false, 64u << 20}},
        {"2 GB declared", {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", false, 64u << 20}},
        {"one huge chunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4000000\r\n", false, 64u << 20}},
    };
    for (const auto& c : cases) {
        server.set_reply(c.reply);
        auto result = run_task(perform_http(get(server.base_url() + "/big")));
        // The streamed operands are evaluated only when the assertion fails, that is when result
        // holds a response, so result->body is read only in that case.
        ASSERT_FALSE(result) << c.name << ": read " << result->body.size() << " bytes";
        EXPECT_EQ(result.error().kind, HttpFailure::Body) << c.name << ": " << result.error().message;
        // Whichever way the body grew too large, the refusal must name the same limit constant in
        // the same words.
        EXPECT_NE(result.error().message.find("larger than " + std::to_string(kDefaultMaxBodyBytes) + " bytes"),
                  std::string::npos)
            << c.name << ": " << result.error().message;
    }
    // Up to the limit is fine.
    server.set_reply(http_reply(200, "OK", std::string(kDefaultMaxBodyBytes, 'x'), "text/plain"));
    // A body of exactly kDefaultMaxBodyBytes comes back whole, so the limit includes its own
    // value.
    auto whole = run_task(perform_http(get(server.base_url() + "/limit")));
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->body.size(), kDefaultMaxBodyBytes);
}

TEST(HttpClient, AStalledServerFailsTheRequest) {
    TestHttpServer server;
    struct Case {
        const char* name;
        std::string scheme;
        ScriptedReply reply;
        HttpFailure kind;
    } cases[] = {
        {"accepts and never answers", "http", {"", true}, HttpFailure::Request},
        {"never answers the TLS handshake", "https", {"", true}, HttpFailure::Request},
        {"drips the head", "http", {"HTTP/1.1 200 OK\r\nX-Slow:", false, 0, 1500ms}, HttpFailure::Request},
        {"stops in the body", "http", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\":", true}, HttpFailure::Body},
        {"drips the body", "http", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{", false, 0, 1500ms},
         HttpFailure::Body},
    };
    for (const auto& c : cases) {
        server.set_reply(c.reply);
        // The URL is built from the port instead of base_url so the https case can reach the same
        // plain TCP server, which never answers a TLS handshake.
        auto request = get(c.scheme + "://127.0.0.1:" + std::to_string(server.port()) + "/stall");
        // No total timeout is set, so the 1 s stall limit alone ends each case. The drip cases
        // write a blank every 1.5 s, so bytes keep coming but each gap is longer than the limit.
        // Dripping after an unfinished header line fails as Request; dripping or stopping after a
        // complete head fails as Body.
        request.stall_limit = 1s;
        auto result = run_task(perform_http(std::move(request)));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().message;
    }
}

TEST(HttpClient, WaitingRequestsHoldNoThread) {
    // More hanging requests than worker threads, and a quick one still passes.
    TestHttpServer hanging;
    hanging.set_reply({"", true});
    std::vector<std::future<std::expected<HttpResponse, HttpError>>> waiting;
    // Each of the 32 requests is spawned without being awaited and carries its own 3 s total
    // timeout. If a waiting request pinned a pool thread, the quick request below would queue
    // behind them until those timeouts fired, past the 2 s bound checked after it.
    for (int i = 0; i < 32; ++i)
        waiting.push_back(asio::co_spawn(executor(),
                                         perform_http(get(hanging.base_url() + "/hang", 3s)),
                                         asio::use_future));
    TestHttpServer quick;
    auto start = std::chrono::steady_clock::now();
    auto result = run_task(perform_http(get(quick.base_url() + "/quick")));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // get blocks until each hanging request has finished, and every one of them must have ended in
    // failure.
    for (auto& w : waiting) EXPECT_FALSE(w.get());
}

TEST(HttpClient, HonoursTheProxyVariables) {
    TestHttpServer proxy;
    proxy.set_reply(http_reply(200, "OK", "via proxy", "text/plain"));
    // Pointing http_proxy at the test server and emptying no_proxy routes the request through the
    // proxy. The .invalid host never resolves, so a success can only have come through the proxy,
    // which then sees the absolute URL as the request target.
    setenv("http_proxy", proxy.base_url().c_str(), 1);
    setenv("no_proxy", "", 1);
    auto result = run_task(perform_http(get("http://service.invalid/content/user_get.php")));
    setenv("http_proxy", "", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->body, "via proxy");
    auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://service.invalid/content/user_get.php");
}

TEST(HttpStatus, StandardReasonPhraseOrUnknown) {
    EXPECT_EQ(status_line(200), "200 OK");
    EXPECT_EQ(status_line(203), "203 Non-Authoritative Information");
    EXPECT_EQ(status_line(500), "500 Internal Server Error");
    EXPECT_EQ(status_line(502), "502 Bad Gateway");
    EXPECT_EQ(status_line(503), "503 Service Unavailable");
    // 599 has no standard phrase, so status_line keeps the number and falls back to the
    // placeholder text.
    EXPECT_EQ(status_line(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace kelvadra::runtime
