// Thread start, stack size, ids, and the wait that keeps serving calls sent to the waiter.
#include "platform/dos/dos.h"
#include "testing/core/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace vortexa::testing {
namespace {

std::atomic<size_t> seenStack{0};
std::atomic<ULONG> seenParam{0};

void RecordStack(ULONG param) {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    // Use a good part of the stack the program asked for, as the render recursion does.
    volatile char scratch[24000];
    scratch[0] = 1;
    scratch[sizeof scratch - 1] = scratch[0];
    seenStack.store(size);
    seenParam.store(param);
}

TEST(DosThreads, StartsWithTheParameterAndAtLeastTheStackAsked) {
    Watchdog watchdog("thread start");
    for (ULONG stack : {ULONG{32000}, ULONG{1}, ULONG{4u << 20}}) {
        SCOPED_TRACE(stack);
        seenStack.store(0);
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, RecordStack, 0xC0FFEE + stack, CREATE_READY, stack),
                  NO_ERROR);
        EXPECT_NE(tid, 0u);
        ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
        EXPECT_EQ(seenParam.load(), 0xC0FFEE + stack);
        EXPECT_GE(seenStack.load(), size_t{stack});
        EXPECT_GE(seenStack.load(), size_t{PTHREAD_STACK_MIN});
    }
}

std::atomic<bool> release{false};

void WaitForRelease(ULONG) {
    while (!release.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Nothing(ULONG) {}

TEST(DosThreads, IdsAreCheckedAndForgottenAfterTheWait) {
    Watchdog watchdog("thread ids");
    release.store(false);
    TID running = 0;
    TID other = 0;
    ASSERT_EQ(DosCreateThread(&running, WaitForRelease, 0, CREATE_READY, 32000), NO_ERROR);
    ASSERT_EQ(DosCreateThread(&other, Nothing, 0, CREATE_READY, 32000), NO_ERROR);
    EXPECT_NE(running, other);
    EXPECT_EQ(DosWaitThread(&running, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    release.store(true);
    ASSERT_EQ(DosWaitThread(&running, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(DosWaitThread(&running, DCWW_WAIT), ERROR_INVALID_THREADID) << "already waited for";
    EXPECT_EQ(DosWaitThread(&running, DCWW_NOWAIT), ERROR_INVALID_THREADID);
    // An ended thread that nobody waited for yet is still reported, once.
    while (DosWaitThread(&other, DCWW_NOWAIT) == ERROR_THREAD_NOT_TERMINATED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(DosWaitThread(&other, DCWW_NOWAIT), ERROR_INVALID_THREADID);

    TID unknown = 0x7fff0000;
    EXPECT_EQ(DosWaitThread(&unknown, DCWW_WAIT), ERROR_INVALID_THREADID);
    TID any = 0;
    EXPECT_EQ(DosWaitThread(&any, DCWW_WAIT), ERROR_INVALID_THREADID);
    EXPECT_EQ(DosWaitThread(nullptr, DCWW_WAIT), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosWaitThread(&unknown, 7), ERROR_INVALID_PARAMETER);
    TID tid = 0;
    EXPECT_EQ(DosCreateThread(nullptr, Nothing, 0, CREATE_READY, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateThread(&tid, nullptr, 0, CREATE_READY, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateThread(&tid, Nothing, 0, 1, 0), ERROR_INVALID_PARAMETER) << "suspended";
}

std::atomic<APIRET> selfWait{0};

void WaitForSelf(ULONG self) {
    TID tid = self;
    selfWait.store(DosWaitThread(&tid, DCWW_WAIT));
}

TEST(DosThreads, AThreadCannotWaitForItself) {
    Watchdog watchdog("self wait");
    // The thread learns its own id only after the start returns; give it through a slot.
    static std::atomic<TID> slot{0};
    slot.store(0);
    selfWait.store(0);
    TID tid = 0;
    auto body = [](ULONG) {
        while (slot.load() == 0) {
            std::this_thread::yield();
        }
        WaitForSelf(slot.load());
    };
    ASSERT_EQ(DosCreateThread(&tid, body, 0, CREATE_READY, 32000), NO_ERROR);
    slot.store(tid);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(selfWait.load(), ERROR_INVALID_THREADID);
}

// The waiter's side of a blocking send: the sender parks a call for the waiting thread and
// blocks until the waiter's service has run it. A wait that does not serve never ends.
struct FakeSends {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline int pending = 0;
    static inline int served = 0;
    static inline std::atomic<int> serviceCalls{0};
    static inline std::atomic<std::thread::id> servingThread{};
    static inline std::atomic<ULONG> largestWait{0};

    static void Service(ULONG maxWaitMs) {
        serviceCalls.fetch_add(1);
        servingThread.store(std::this_thread::get_id());
        largestWait.store(std::max(largestWait.load(), maxWaitMs));
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::milliseconds(maxWaitMs), [] { return pending > 0; });
        if (pending > 0) {
            --pending;
            ++served;
            changed.notify_all();
        }
    }

    static void Send() {
        std::unique_lock<std::mutex> guard(lock);
        const int target = served + pending + 1;
        ++pending;
        changed.notify_all();
        changed.wait(guard, [&] { return served >= target; });
    }
};

void SendManyThenEnd(ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        FakeSends::Send();
    }
}

TEST(DosThreads, WaitServesCallsSentToTheWaiterUntilTheThreadEnds) {
    Watchdog watchdog("wait while serving");
    FakeSends::pending = FakeSends::served = 0;
    FakeSends::serviceCalls.store(0);
    FakeSends::largestWait.store(0);
    DosSetWaitService(FakeSends::Service);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, SendManyThenEnd, 200, CREATE_READY, 32000), NO_ERROR);
    EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    DosSetWaitService(nullptr);
    EXPECT_EQ(FakeSends::served, 200);
    EXPECT_GE(FakeSends::serviceCalls.load(), 200);
    EXPECT_EQ(FakeSends::servingThread.load(), std::this_thread::get_id());
    EXPECT_GT(FakeSends::largestWait.load(), 0u);
    EXPECT_LE(FakeSends::largestWait.load(), 50u) << "short slices, so the end is seen soon";
}

void ReturnsAtOnce(ULONG) {}

TEST(DosThreads, WaitEndsWithAServiceThatNeverBlocksAndWithNone) {
    Watchdog watchdog("wait without serving");
    for (PFN_WAITSERVICE service : {PFN_WAITSERVICE{ReturnsAtOnce}, PFN_WAITSERVICE{nullptr}}) {
        DosSetWaitService(service);
        release.store(false);
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, WaitForRelease, 0, CREATE_READY, 32000), NO_ERROR);
        std::thread releaser([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            release.store(true);
        });
        EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
        releaser.join();
    }
    DosSetWaitService(nullptr);
}

} // namespace
} // namespace vortexa::testing
