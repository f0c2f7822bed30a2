// OnEveryCore does every piece once, whatever the thread count, passes on a failure, and
// finishes the work on the caller's thread when no thread can be started.
#include "png/every_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(OnEveryCore, EveryPieceOnceWhateverTheThreads) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
        for (const unsigned threads : {0u, 1u, 2u, 64u}) {
            SCOPED_TRACE(std::to_string(count) + " pieces, " + std::to_string(threads));
            std::vector<std::atomic<int>> done(count);
            OnEveryCore(
                count, [&](size_t k) { done[k]++; }, threads);
            for (size_t k = 0; k < count; k++) {
                ASSERT_EQ(done[k].load(), 1) << k;
            }
        }
    }
}

TEST(OnEveryCore, TheFirstFailureIsThrownAfterEveryCallReturned) {
    std::atomic<int> running{0};
    std::atomic<int> seenAfter{0};
    const auto work = [&](size_t k) {
        running++;
        if (k == 5) {
            running--;
            throw std::runtime_error("piece 5");
        }
        usleep(1000);
        running--;
    };
    try {
        OnEveryCore(200, work, 8);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "piece 5");
        seenAfter = running.load();
    }
    EXPECT_EQ(seenAfter.load(), 0); // nothing still runs on the data the caller owns
}

// Under an address-space limit that leaves room for few thread stacks, the pieces that no
// started thread takes run on the caller's thread.
TEST(OnEveryCore, WithoutThreadsTheCallerDoesTheWork) {
#ifdef VORTEXA_SANITIZER
    GTEST_SKIP() << "the sanitizers' shadow memory needs the address space";
#endif
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                        (rlim_t{24} << 20);
    rlimit tight = old;
    tight.rlim_cur = room;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    std::vector<std::atomic<int>> done(500);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::exception_ptr error;
    try {
        const auto work = [&](size_t k) {
            done[k]++;
            std::lock_guard<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
            usleep(100);
        };
        OnEveryCore(done.size(), work, 256);
    } catch (...) {
        error = std::current_exception();
    }
    setrlimit(RLIMIT_AS, &old);
    EXPECT_FALSE(error);
    EXPECT_LT(threads.size(), 64u); // the limit held: most threads never started
    for (size_t k = 0; k < done.size(); k++) {
        ASSERT_EQ(done[k].load(), 1) << k;
    }
}

} // namespace
