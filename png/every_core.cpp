#include "png/every_core.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void OnEveryCore(size_t count, const std::function<void(size_t)>& work, unsigned threads) {
    if (threads == 0) {
        threads = std::max(std::thread::hardware_concurrency(), 1u);
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr error;
    const auto drain = [&] {
        for (size_t k; !failed.load(std::memory_order_relaxed) && (k = next++) < count;) {
            try {
                work(k);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorLock);
                if (!error) {
                    error = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    const size_t wanted = std::min<size_t>(threads, count) - (count > 0 ? 1 : 0);
    try {
        helpers.reserve(wanted);
        for (size_t t = 0; t < wanted; t++) {
            helpers.emplace_back(drain);
        }
    } catch (const std::system_error&) {
        // A thread limit: the threads started, and this one, take the rest.
    } catch (const std::bad_alloc&) {
    }
    drain();
    for (std::thread& t : helpers) {
        t.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}
