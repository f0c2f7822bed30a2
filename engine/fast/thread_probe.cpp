#include "engine/fast/thread_probe.h"

#include "engine/fast/thread_room.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct Gate {
    std::mutex lock;
    std::condition_variable open;
    bool released = false;
};

void* Probe(void* context) {
    // A worker allocates at once; so does the probe, so that what it needs is counted too.
    void* block = std::malloc(64);
    std::free(block);
    Gate& gate = *static_cast<Gate*>(context);
    std::unique_lock<std::mutex> hold(gate.lock);
    gate.open.wait(hold, [&] { return gate.released; });
    return nullptr;
}

} // namespace

int32_t StartableThreads(int32_t wanted, size_t stackBytes) {
    // Where every limit leaves room beyond doubt, trying costs a millisecond for nothing.
    if (RoomBeyondDoubt(ReadThreadRoom(), wanted)) {
        return wanted;
    }
    // Under an address-space limit every new thread's allocator arena (64 MiB reserved, 128 MiB
    // while it aligns) would take the room that thread stacks need, and whether a stack still
    // fits would depend on timing; so threads share the arenas there.
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        mallopt(M_ARENA_MAX, 1);
    }
    Gate gate;
    std::vector<pthread_t> started;
    started.reserve(wanted > 0 ? static_cast<size_t>(wanted) : 0);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return 0;
    }
    if (stackBytes > 0) {
        pthread_attr_setstacksize(&attributes, stackBytes);
    }
    for (int32_t i = 0; i < wanted; i++) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, Probe, &gate) != 0) {
            break;
        }
        started.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.released = true;
    }
    gate.open.notify_all();
    for (pthread_t thread : started) {
        pthread_join(thread, nullptr);
    }
    const auto count = static_cast<int32_t>(started.size());
    // Short of the wish, the limit is near: one thread less leaves room for what the process
    // starts or maps meanwhile.
    return count < wanted && count > 0 ? count - 1 : count;
}
