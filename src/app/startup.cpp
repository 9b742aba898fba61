/*
 * Runs the context builder on a thread of its own and waits for it, then builds and runs the
 * application on the calling thread. ContextJob carries the builder's input, and its context or
 * error, across the two threads; pthread_join orders the worker's writes before they are read.
 */
#include "app/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <source_location>

namespace kelvadra::app {

namespace {

// 8 × 1024 × 1024 = 8,388,608 bytes.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// The source location defaults at the call site, so the report names the caller's line; std::exit
// runs exit handlers, unlike the _Exit below.
[[noreturn]] void fatal(const char* message, const std::string& cause,
                        std::source_location where = std::source_location::current()) {
    std::fprintf(stderr, "%s: %s (at %s:%u)\n", message, cause.c_str(), where.file_name(), where.line());
    std::exit(101);
}

struct ContextJob {
    shell::PageFileTable assets;
    ContextBuilder build;
    std::optional<shell::AppContext> context;
    std::string error;
};

void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    pthread_setname_np(pthread_self(), "create-context");
    // No exception leaves the thread: each becomes error text for the waiting caller.
    try {
        auto context = job->build(job->assets);
        if (context) job->context = std::move(*context);
        else job->error = context.error();
    } catch (const std::exception& e) {
        job->error = e.what();
    } catch (...) {
        job->error = "unknown failure";
    }
    return nullptr;
}

}  // namespace

int start(shell::AppBuilder builder, shell::PageFileTable assets, ContextBuilder build) {
    ContextJob job{assets, build, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    // pthread_create returns the error number rather than setting errno.
    if (error != 0) fatal("unable to create thread with 8MiB stack", std::strerror(error));
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "%s\n", job.error.c_str());
        std::fprintf(stderr, "the generated application context failed during its creation\n");
        std::fflush(stderr);
        std::_Exit(101);
    }

    auto app = builder.build(std::move(*job.context));
    if (!app) fatal("error while running app", app.error());
    return (*app)->run();
}

}  // namespace kelvadra::app
