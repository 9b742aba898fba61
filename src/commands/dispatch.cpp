/*
 * Routes a named shell command to its handler and answers through the request's responder.
 * compress_images runs at once on the calling thread; the account and URL commands are looked up
 * in a table and started as detached coroutines that read their arguments, await the work, and
 * resolve with JSON or reject with text. Exceptions in either path become a "Command … failed"
 * rejection. dispatch_command returns false for names it does not know, leaving that request
 * unanswered.
 */
#include "commands/dispatch.h"

#include <exception>
#include <string_view>

#include "commands/account/account_commands.h"
#include "commands/command_args.h"
#include "commands/compress/compress_images.h"
#include "runtime/task_runtime.h"

namespace kelvadra::commands {
namespace {

// A command's answer: JSON text on success, or the error text.
using Answer = std::expected<std::string, std::string>;
using TaskBody = asio::awaitable<Answer> (*)(const ArgReader& args, shell::CommandRequest& request);

// The answer of a command that gave up with an exception; call only inside a catch.
std::string failure_text(std::string_view command) {
    std::string what;
    try {
        // Rethrows the exception being handled so its type can be tested; outside a catch this
        // would call std::terminate.
        throw;
    } catch (const std::exception& failure) {
        what = failure.what();
    } catch (...) {
        what = "unknown error";
    }
    // Example: a std::exception thrown in compress_images gives "Command compress_images failed: "
    // followed by its what() text.
    return "Command " + std::string(command) + " failed: " + what;
}

Answer user_answer(const std::expected<UserInfo, std::string>& result) {
    if (!result) return std::unexpected(result.error());
    // Success is written as JSON; a failure passes its text through unchanged.
    return write_user_info(*result);
}

void compress_images_body(shell::CommandRequest& request) {
    ArgReader args(request.args, "compress_images");
    auto items_value = args.required("items");
    // Each argument failure rejects and returns at once, so compress_images runs only with
    // readable items and folder.
    if (!items_value) return request.responder->reject(items_value.error());
    auto items = read_compress_items(**items_value);
    if (!items) return request.responder->reject(args.error("items", items.error()));
    auto output_dir = args.optional_text("outputDir");
    if (!output_dir) return request.responder->reject(output_dir.error());
    request.responder->resolve_json(write_compress_results(compress_images(*items, *output_dir)));
}

// Runs synchronously on the calling thread: the request is answered before
// the dispatcher returns, whatever happens inside.
void run_compress_images(shell::CommandRequest& request) {
    try {
        compress_images_body(request);
    } catch (...) {
        request.responder->reject(failure_text(request.name));
    }
}

// Arguments are read inside the task, in order; the first failure answers.
asio::awaitable<Answer> mail_login_task(const ArgReader& args, shell::CommandRequest&) {
    auto mail = args.text("mail");
    if (!mail) co_return std::unexpected(mail.error());
    auto password = args.text("password");
    if (!password) co_return std::unexpected(password.error());
    // Both texts are moved into the call, as this coroutine no longer needs them.
    co_return user_answer(co_await login_with_mail(std::move(*mail), std::move(*password)));
}

asio::awaitable<Answer> fetch_user_task(const ArgReader& args, shell::CommandRequest&) {
    auto uid = args.text("uid");
    if (!uid) co_return std::unexpected(uid.error());
    auto token = args.text("token");
    if (!token) co_return std::unexpected(token.error());
    co_return user_answer(co_await fetch_user_info(std::move(*uid), std::move(*token)));
}

asio::awaitable<Answer> open_url_task(const ArgReader& args, shell::CommandRequest&) {
    auto url = args.text("url");
    if (!url) co_return std::unexpected(url.error());
    auto opened = co_await open_external_url(std::move(*url));
    if (!opened) co_return std::unexpected(opened.error());
    // Success carries no data, so the JSON literal null is resolved.
    co_return std::string("null");
}

// Takes no page arguments; whatever the request carries is ignored.
asio::awaitable<Answer> wechat_login_task(const ArgReader&, shell::CommandRequest& request) {
    co_return user_answer(co_await start_wechat_login(request.app));
}

// Takes the request by value: the detached coroutine outlives the dispatcher's call, so it must
// own its request.
asio::awaitable<void> run_task(shell::CommandRequest request, TaskBody body) {
    Answer answer;
    try {
        // Inside the try, so anything thrown while reading arguments or running the body becomes a
        // rejection.
        ArgReader args(request.args, request.name);
        answer = co_await body(args, request);
    } catch (...) {
        answer = std::unexpected(failure_text(request.name));
    }
    // Exactly one of resolve_json or reject runs for each spawned task.
    if (answer) {
        request.responder->resolve_json(std::move(*answer));
    } else {
        request.responder->reject(std::move(answer.error()));
    }
}

struct TaskCommand {
    std::string_view name;
    TaskBody body;
};

constexpr TaskCommand task_commands[] = {
    {"login_with_mail", mail_login_task},
    {"fetch_user_info", fetch_user_task},
    {"open_external_url", open_url_task},
    {"start_wechat_login", wechat_login_task},
};

}  // namespace

bool dispatch_command(shell::CommandRequest& request) {
    // Handled before the table because it runs synchronously and leaves the request with the
    // caller.
    if (request.name == "compress_images") {
        run_compress_images(request);
        return true;
    }
    for (const auto& command : task_commands) {
        if (request.name == command.name) {
            // The request is moved into the task, leaving the caller's object moved-from once true
            // is returned.
            runtime::spawn_detached(run_task(std::move(request), command.body));
            return true;
        }
    }
    // Unknown name: nothing was answered here, so the caller must deal with the request.
    return false;
}

}  // namespace kelvadra::commands
