#include "runtime/task_runtime.h"

#include <algorithm>
#include <thread>

namespace kelvadra::runtime {

asio::thread_pool& pool() {
    // Worker count follows the machine, with a floor so that a slow task
    // never starves the others on a small machine.
    static asio::thread_pool instance(std::max(4u, std::thread::hardware_concurrency()));
    return instance;
}

asio::thread_pool& file_pool() {
    // Disk work is short and bounded; a few workers keep a slow disk from
    // holding more than themselves.
    static asio::thread_pool instance(4);
    return instance;
}

}  // namespace kelvadra::runtime
