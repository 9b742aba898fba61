#pragma once
// Runs a task on the runtime's pool and waits for its result.

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "runtime/task_runtime.h"

namespace kelvadra::testing {

template <class T>
T run_task(asio::awaitable<T> task) {
    return asio::co_spawn(runtime::executor(), std::move(task), asio::use_future).get();
}

}  // namespace kelvadra::testing
