#pragma once
// The asynchronous task runtime: a pool of worker threads that runs C++20
// coroutine tasks (asio awaitables). A task that waits (timer, socket,
// channel) holds no thread while it waits.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

namespace kelvadra::runtime {

// The process-wide pool, started on first use.
asio::thread_pool& pool();

inline asio::any_io_executor executor() { return pool().get_executor(); }

// The pool of file work, apart from the one above, so that network work
// never waits behind a slow disk, nor the other way round.
asio::thread_pool& file_pool();

inline asio::any_io_executor file_executor() { return file_pool().get_executor(); }

// Starts a task that nothing waits for and nothing cancels.
inline void spawn_detached(asio::awaitable<void> task) {
    asio::co_spawn(executor(), std::move(task), asio::detached);
}

}  // namespace kelvadra::runtime
