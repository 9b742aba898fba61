#pragma once
// Running work on the UI thread (the one that runs the GTK main loop).

#include <functional>
#include <future>

namespace kelvadra::shell::gtk {

// Called once by the thread that will run the main loop.
void mark_ui_thread();
bool on_ui_thread();

// Runs `work` on the UI thread: at once when already there, else later.
// An exception it throws is reported and goes no further.
void run_on_ui(std::function<void()> work);

// Runs `work` on the UI thread and waits for its result.
template <typename Result>
Result run_on_ui_and_wait(std::function<Result()> work) {
    if (on_ui_thread()) return work();
    std::promise<Result> promise;
    auto future = promise.get_future();
    // What the work throws is thrown here, to the waiting caller.
    run_on_ui([&] {
        try {
            promise.set_value(work());
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    return future.get();
}

}  // namespace kelvadra::shell::gtk
