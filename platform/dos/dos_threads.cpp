// DosCreateThread, DosWaitThread, DosSetWaitService: detached pthreads with a record each.
#include "platform/dos/dos_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace vortexa::dos {

namespace {

struct ThreadRecord {
    TID id = 0;
    PFNTHREAD pfn = nullptr;
    ULONG param = 0;
    std::mutex lock;
    std::condition_variable changed;
    pid_t kernelTid = 0; // set once the thread runs
    bool ended = false;
};

struct ThreadTable {
    std::mutex lock;
    std::map<TID, std::shared_ptr<ThreadRecord>> threads; // until a wait collects them
    TID next = 1;
};

ThreadTable& Table() {
    static ThreadTable table;
    return table;
}

std::shared_ptr<ThreadRecord> Find(TID tid) {
    ThreadTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.threads.find(tid);
    return it == table.threads.end() ? nullptr : it->second;
}

void Collect(TID tid) {
    ThreadTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.threads.erase(tid);
}

thread_local TID currentTid = 0;
std::atomic<PFN_WAITSERVICE> waitService{nullptr};

// Generous floors: 64-bit frames are larger than the old platform's, and the C library's
// formatted output and the thread's own TLS come out of the same stack. Sanitizers need far
// more again.
#ifdef VORTEXA_SANITIZER
constexpr size_t kStackFloor = size_t{8} << 20;
#else
constexpr size_t kStackFloor = size_t{256} << 10;
#endif

size_t StackSizeFor(ULONG cbStack) {
    size_t size = std::max<size_t>({cbStack, static_cast<size_t>(PTHREAD_STACK_MIN), kStackFloor});
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    return (size + pageSize - 1) / pageSize * pageSize;
}

void* Trampoline(void* arg) {
    std::unique_ptr<std::shared_ptr<ThreadRecord>> holder(
        static_cast<std::shared_ptr<ThreadRecord>*>(arg));
    std::shared_ptr<ThreadRecord> record = std::move(*holder);
    holder.reset();
    currentTid = record->id;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        record->kernelTid = gettid();
    }
    record->changed.notify_all();
    record->pfn(record->param);
    {
        std::lock_guard<std::mutex> guard(record->lock);
        record->ended = true;
    }
    record->changed.notify_all();
    return nullptr;
}

} // namespace

bool KernelTidOf(TID tid, pid_t* kernelTid) {
    std::shared_ptr<ThreadRecord> record = Find(tid);
    if (!record) {
        return false;
    }
    std::unique_lock<std::mutex> guard(record->lock);
    record->changed.wait(guard, [&] { return record->kernelTid != 0 || record->ended; });
    if (record->ended) {
        return false;
    }
    *kernelTid = record->kernelTid;
    return true;
}

TID CurrentTid() {
    return currentTid;
}

} // namespace vortexa::dos

using namespace vortexa::dos;

// Supported: CREATE_READY only. The stack holds at least cbStack bytes (more where the
// platform needs it); ids are numbers from 1, not reused within a run.
APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG flag, ULONG cbStack) {
    if (ptid == nullptr || pfn == nullptr || flag != CREATE_READY) {
        return ERROR_INVALID_PARAMETER;
    }
    auto record = std::make_shared<ThreadRecord>();
    record->pfn = pfn;
    record->param = param;
    ThreadTable& table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        record->id = table.next++;
        table.threads.emplace(record->id, record);
    }

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        Collect(record->id);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_attr_setstacksize(&attr, StackSizeFor(cbStack));
    pthread_t thread;
    auto* arg = new std::shared_ptr<ThreadRecord>(record);
    if (rc == 0) {
        rc = pthread_create(&thread, &attr, Trampoline, arg);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        Collect(record->id);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *ptid = record->id;
    return NO_ERROR;
}

// Supported: DCWW_WAIT and DCWW_NOWAIT for one thread id (not 0, "any thread"). A thread
// counts as ended once its function has returned; a successful wait forgets the id. While
// waiting the calling thread runs the installed wait service, so calls sent to it are served.
APIRET DosWaitThread(PTID ptid, ULONG option) {
    if (ptid == nullptr || (option != DCWW_WAIT && option != DCWW_NOWAIT)) {
        return ERROR_INVALID_PARAMETER;
    }
    const TID tid = *ptid;
    if (tid == 0 || tid == currentTid) {
        return ERROR_INVALID_THREADID; // waiting for oneself would never end
    }
    std::shared_ptr<ThreadRecord> record = Find(tid);
    if (!record) {
        return ERROR_INVALID_THREADID;
    }
    auto ended = [&] {
        std::lock_guard<std::mutex> guard(record->lock);
        return record->ended;
    };
    if (option == DCWW_NOWAIT) {
        if (!ended()) {
            return ERROR_THREAD_NOT_TERMINATED;
        }
        Collect(tid);
        return NO_ERROR;
    }
    using Clock = std::chrono::steady_clock;
    int quickReturns = 0;
    while (!ended()) {
        PFN_WAITSERVICE service = waitService.load();
        if (service == nullptr) {
            std::unique_lock<std::mutex> guard(record->lock);
            record->changed.wait_for(guard, std::chrono::milliseconds(5),
                                     [&] { return record->ended; });
            continue;
        }
        const auto before = Clock::now();
        service(5);
        // A service that returns at once every time (nothing to serve on this thread) must
        // not turn the wait into a spin; a burst of served calls must not be slowed either.
        // So only a long run of quick returns costs a millisecond's sleep on the thread's end.
        const bool quick = Clock::now() - before < std::chrono::milliseconds(1);
        quickReturns = quick ? quickReturns + 1 : 0;
        if (quickReturns >= 256) {
            quickReturns = 0;
            std::unique_lock<std::mutex> guard(record->lock);
            record->changed.wait_for(guard, std::chrono::milliseconds(1),
                                     [&] { return record->ended; });
        }
    }
    Collect(tid);
    return NO_ERROR;
}

void DosSetWaitService(PFN_WAITSERVICE service) {
    waitService.store(service);
}
