// Test support for calls sent between threads: a wait for calls to reach the calling thread.
#pragma once

#include "platform/pm/pm_internal.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

namespace vortexa::testing {

// Waits (without serving) until n calls sent to the calling thread are queued.
inline void WaitForSentCalls(size_t n) {
    auto q = pm::CurrentThreadQueue();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            if (q->sent.size() >= n)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace vortexa::testing
