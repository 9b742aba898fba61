/*
 * Runs each HTTP request on its own curl multi handle, driven from asio socket readiness and a
 * steady timer that all run on one strand per Transfer, and hands the outcome back through a
 * one-shot channel that perform_http awaits. begin configures the handles and registers the
 * callbacks. curl then calls on_socket and on_timer, which arm descriptor waits and the timer, and
 * every readiness or expiry calls act to advance curl. finish maps curl's result to a response or
 * an HttpError. complete marks the transfer finished, frees every curl and asio resource and sends
 * the result, ending the self-reference that begin took.
 */
#include "runtime/http_client.h"

#include <map>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <poll.h>

#include <asio/dispatch.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "runtime/one_shot.h"
#include "runtime/task_runtime.h"

namespace kelvadra::runtime {
namespace {

using Result = std::expected<HttpResponse, HttpError>;

// call_once makes the global init run a single time even when tasks on several pool threads start
// requests together.
void ensure_curl_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string url_without_query(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// One socket that curl asked us to watch.
struct SocketWatch {
    // The descriptor is bound to the transfer's strand, so its wait handlers run serialized with
    // the timer and curl calls.
    explicit SocketWatch(asio::strand<asio::any_io_executor>& strand) : descriptor(strand) {}
    asio::posix::stream_descriptor descriptor;
    // on_ready checks this so that a wait started for an interest curl has since dropped does not
    // act.
    int wanted = 0;  // CURL_POLL_IN / OUT / INOUT
    // reading and writing are true while a wait in that direction is pending, so arm never starts
    // a second one.
    bool reading = false;
    bool writing = false;
    // Set once curl or cleanup drops the socket; handlers already queued see it and return.
    bool removed = false;
};

// One request on its own curl multi handle. Everything it does runs on its
// strand: curl is driven from socket readiness and curl's own timer.
class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    Transfer(HttpRequest request, OneShotSender<Result> done)
        : request_(std::move(request)), done_(std::move(done)), strand_(asio::make_strand(executor())),
          timer_(strand_) {}

    // complete has usually cleaned up already; cleanup nulls what it frees, so a second run does
    // nothing.
    ~Transfer() { cleanup(); }

    // The object must already be owned by a shared_ptr for shared_from_this; the captured copy
    // keeps it alive until begin stores keep_alive_.
    void start() {
        asio::dispatch(strand_, [self = shared_from_this()] { self->begin(); });
    }

private:
    void begin() {
        // curl's callbacks get a raw this, so without this reference the Transfer would die once
        // start's lambda returns.
        keep_alive_ = shared_from_this();  // until complete()
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        if (!multi_ || !easy_) return fail_setup("cannot create the HTTP client");

        // finish reads a nonzero first byte as a message curl wrote, so the buffer starts empty.
        errors_[0] = '\0';
        bool ok = curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str()) == CURLE_OK;
        // Any other scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which finish reports as an
        // invalid URL.
        ok &= curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok &= curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        ok &= curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errors_) == CURLE_OK;
        ok &= curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body) == CURLE_OK;
        ok &= curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK;
        ok &= curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header) == CURLE_OK;
        ok &= curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK;
        // Every method other than "POST" is sent as GET.
        if (request_.method == "POST") {
            const auto& body = request_.body ? *request_.body : std::string();
            // The size is set before COPYPOSTFIELDS so curl copies that many bytes, embedded zero
            // bytes included.
            ok &= curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK;
            ok &= curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body.c_str()) == CURLE_OK;
        } else {
            ok &= curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        }
        for (const auto& header : request_.headers) {
            // headers_ is only replaced on success, so a partial list stays owned and cleanup
            // frees it.
            auto* list = curl_slist_append(headers_, header.c_str());
            if (!list) return fail_setup("out of memory");
            headers_ = list;
        }
        if (headers_) ok &= curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK;
        if (request_.total_timeout)
            ok &= curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.total_timeout->count())) == CURLE_OK;
        if (request_.stall_limit) {
            // Covers the TLS handshake too, which the speed check does not.
            const auto seconds = static_cast<long>(request_.stall_limit->count());
            ok &= curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, seconds) == CURLE_OK;
            ok &= curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
            ok &= curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
        }
        // Adding the handle makes curl ask for a timer through on_timer; its expiry calls act,
        // which starts the transfer.
        ok &= curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Transfer::on_socket) == CURLM_OK;
        ok &= curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this) == CURLM_OK;
        ok &= curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Transfer::on_timer) == CURLM_OK;
        ok &= curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this) == CURLM_OK;
        if (!ok) return fail_setup("cannot configure the HTTP client");
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return fail_setup("cannot start the HTTP client");
        added_ = true;
    }

    // curl asks to watch a socket for reading, writing or to stop watching it.
    static int on_socket(CURL*, curl_socket_t socket, int what, void* self_ptr, void*) {
        auto* self = static_cast<Transfer*>(self_ptr);
        // Calls curl makes during cleanup are ignored; cleanup has already released every
        // descriptor.
        if (self->finished_) return 0;
        if (what == CURL_POLL_REMOVE) {
            self->forget(socket);
            return 0;
        }
        // operator[] inserts an empty pointer for a socket seen for the first time.
        auto& watch = self->sockets_[socket];
        if (!watch) {
            watch = std::make_shared<SocketWatch>(self->strand_);
            std::error_code ec;
            watch->descriptor.assign(socket, ec);
            if (ec) {
                self->sockets_.erase(socket);
                // Returning -1 reports the failure to curl.
                return -1;
            }
        }
        watch->wanted = what;
        self->arm(socket, watch);
        return 0;
    }

    // curl asks to be called back after timeout_ms (-1: never).
    static int on_timer(CURLM*, long timeout_ms, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        // After complete, the timer must not be rearmed or keep the Transfer alive.
        if (self->finished_) return 0;
        if (timeout_ms < 0) {
            self->timer_.cancel();
            return 0;
        }
        // expires_after cancels a pending wait, whose handler then sees an error and does not act;
        // a timeout of 0 fires at once on the strand.
        self->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
        self->timer_.async_wait([self = self->shared_from_this()](const std::error_code& ec) {
            if (!ec) self->act(CURL_SOCKET_TIMEOUT, 0);
        });
        return 0;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        auto& body = self->response_.body;
        // Written as a subtraction because body.size() never exceeds the limit: with 4194304
        // allowed and 4194000 held, a 400-byte chunk exceeds 304 and the transfer aborts.
        if (size * count > self->request_.max_body_bytes - body.size()) {
            self->body_too_large_ = true;
            return CURL_WRITEFUNC_ERROR;
        }
        body.append(data, size * count);
        return size * count;
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        const std::string_view line(data, size * count);
        // A blank line ends a head; a 100 Continue head is followed by the real one, so only a
        // status of 200 or above counts, and finish uses it to tell Body from Request failures.
        if (line == "\r\n" || line == "\n") {
            long status = 0;
            curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200) self->head_received_ = true;  // 1xx heads are interim
        }
        return size * count;
    }

    void forget(curl_socket_t socket) {
        auto it = sockets_.find(socket);
        if (it == sockets_.end()) return;
        it->second->removed = true;
        std::error_code ignored;
        it->second->descriptor.cancel(ignored);
        // cancel makes pending waits finish as aborted, and removed stops handlers already queued.
        it->second->descriptor.release();  // curl owns and closes the socket
        sockets_.erase(it);
    }

    static bool ready_now(curl_socket_t socket, short events) {
        pollfd fd{socket, events, 0};
        // A zero timeout makes this a non-blocking check; POLLERR and POLLHUP count as ready so
        // curl gets to see the error.
        return ::poll(&fd, 1, 0) > 0 && (fd.revents & (events | POLLERR | POLLHUP)) != 0;
    }

    // Waits for readiness; data left behind by a read that did not drain the
    // socket is seen at once (the reactor only reports new edges).
    void arm(curl_socket_t socket, const std::shared_ptr<SocketWatch>& watch) {
        if ((watch->wanted & CURL_POLL_IN) && !watch->reading) arm_one(socket, watch, true);
        if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) arm_one(socket, watch, false);
    }

    void arm_one(curl_socket_t socket, const std::shared_ptr<SocketWatch>& watch, bool read) {
        (read ? watch->reading : watch->writing) = true;
        // Posting instead of calling on_ready directly keeps curl from being re-entered while
        // on_socket is still inside a curl call.
        if (ready_now(socket, read ? POLLIN : POLLOUT)) {
            asio::post(strand_, [self = shared_from_this(), socket, watch, read] {
                self->on_ready(socket, watch, read, {});
            });
            return;
        }
        watch->descriptor.async_wait(
            read ? asio::posix::stream_descriptor::wait_read : asio::posix::stream_descriptor::wait_write,
            [self = shared_from_this(), socket, watch, read](const std::error_code& ec) {
                self->on_ready(socket, watch, read, ec);
            });
    }

    void on_ready(curl_socket_t socket, const std::shared_ptr<SocketWatch>& watch, bool read, const std::error_code& ec) {
        (read ? watch->reading : watch->writing) = false;
        // Clearing the flag first lets arm start the next one-shot wait; a cancelled wait only
        // clears it.
        if (ec == asio::error::operation_aborted || watch->removed || finished_) return;
        const int wanted_bit = read ? CURL_POLL_IN : CURL_POLL_OUT;
        // curl may have dropped this direction since the wait began.
        if (!(watch->wanted & wanted_bit)) return;
        act(socket, ec ? CURL_CSELECT_ERR : (read ? CURL_CSELECT_IN : CURL_CSELECT_OUT));
        // Waits fire once, so the socket is watched again while curl still wants it.
        if (!watch->removed && !finished_) arm(socket, watch);
    }

    void act(curl_socket_t socket, int events) {
        if (finished_) return;
        int running = 0;
        // running is not used; completion is learned from the message queue.
        curl_multi_socket_action(multi_, socket, events, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            // There is a single easy handle, so the first DONE message belongs to this transfer.
            if (message->msg == CURLMSG_DONE) return finish(message->data.result);
        }
    }

    void finish(CURLcode code) {
        // Any status, 4xx and 5xx included, is a success here; callers judge it.
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
            response_.status = static_cast<int>(status);
            complete(std::move(response_));
            return;
        }
        // The most precise detail wins: the size limit, then curl's own message, then the generic
        // text for the code.
        const std::string detail =
            body_too_large_ ? "response body larger than " + std::to_string(request_.max_body_bytes) + " bytes"
            : errors_[0]    ? std::string(errors_)
                            : std::string(curl_easy_strerror(code));
        const std::string url = url_without_query(request_.url);
        if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
            return complete(std::unexpected(HttpError{HttpFailure::Request, "invalid URL (" + url + "): " + detail}));
        if (head_received_)
            return complete(std::unexpected(HttpError{HttpFailure::Body, "error reading response body from url (" + url + "): " + detail}));
        complete(std::unexpected(HttpError{HttpFailure::Request, "error sending request for url (" + url + "): " + detail}));
    }

    void fail_setup(const std::string& detail) {
        complete(std::unexpected(HttpError{HttpFailure::ClientSetup, detail}));
    }

    void complete(Result result) {
        // The local keeps the object alive through cleanup and send, even when keep_alive_ held
        // the last reference.
        auto keep = std::move(keep_alive_);
        // Set before cleanup so that callbacks curl makes while the handle is removed return
        // early.
        finished_ = true;
        cleanup();
        done_.send(std::move(result));
    }

    void cleanup() {
        // Descriptors leave the reactor before curl closes their sockets.
        for (auto& [socket, watch] : sockets_) {
            watch->removed = true;
            std::error_code ignored;
            watch->descriptor.cancel(ignored);
            watch->descriptor.release();
        }
        sockets_.clear();
        timer_.cancel();
        // The easy handle leaves the multi handle before either is freed, and the header list is
        // freed after the easy handle that used it.
        if (multi_ && easy_ && added_) curl_multi_remove_handle(multi_, easy_);
        added_ = false;
        if (easy_) curl_easy_cleanup(easy_);
        easy_ = nullptr;
        if (multi_) curl_multi_cleanup(multi_);
        multi_ = nullptr;
        if (headers_) curl_slist_free_all(headers_);
        headers_ = nullptr;
    }

    HttpRequest request_;
    OneShotSender<Result> done_;
    std::shared_ptr<Transfer> keep_alive_;
    asio::strand<asio::any_io_executor> strand_;
    asio::steady_timer timer_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    bool added_ = false;
    bool finished_ = false;
    bool head_received_ = false;
    bool body_too_large_ = false;
    char errors_[CURL_ERROR_SIZE] = {};
    HttpResponse response_;
    std::map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
};

}  // namespace

asio::awaitable<std::expected<HttpResponse, HttpError>> perform_http(HttpRequest request) {
    ensure_curl_global_init();
    // No structured bindings here: GCC 12 mishandles them in coroutines.
    auto channel = make_one_shot<Result>();
    // The Transfer owns the sender; if it is destroyed without sending, the sender's close ends
    // the wait as Closed and the fallback error below is returned.
    std::make_shared<Transfer>(std::move(request), std::move(channel.first))->start();
    auto outcome = co_await channel.second.receive();
    if (outcome.status == WaitStatus::Value) co_return std::move(*outcome.value);
    co_return std::unexpected(HttpError{HttpFailure::Request, "the HTTP client stopped unexpectedly"});
}

}  // namespace kelvadra::runtime
