// Where blits land: the window layer's provider, the memory target, the screen's properties.
#include "platform/dive/dive_targets.h"

#include "platform/dive/dive_stretch.h"

#include <atomic>

namespace vortexa::dive {

namespace {

// Chooses the surface one blit draws into and keeps it held while a TargetLease lives. The lease
// asks the registered provider first and falls back to the memory target; its destruction gives
// back whichever it took. The provider, memory target and screen properties are process-wide state
// that the Dive setters replace.
struct Targets {
    std::mutex providerLock;
    bool hasProvider = false;
    DIVE_TARGET_PROVIDER provider{};
    // Held while a blit writes into the memory target, so removing or replacing the target
    // waits for that blit and the caller may then free its pixels.
    std::mutex memoryLock;
    bool hasMemory = false;
    DIVE_TARGET memory{};
};

Targets& State() {
    static Targets targets;
    return targets;
}

std::atomic<ULONG> screenDepth{32};
std::atomic<ULONG> screenWidth{0};
std::atomic<ULONG> screenHeight{0};

} // namespace

TargetLease::TargetLease(LONG screenX, LONG screenY) {
    Targets& state = State();
    {
        // The callbacks are copied under the lock but called outside it, so release comes from the
        // same registration as acquire even if the provider is replaced during the blit.
        std::lock_guard<std::mutex> guard(state.providerLock);
        if (state.hasProvider) {
            provider_ = state.provider;
        }
    }
    if (provider_.acquire != nullptr && provider_.acquire(screenX, screenY, &target_, &token_)) {
        // Set before the usability check, so a surface that proves unusable is still released. The
        // memory target is not tried in that case.
        fromProvider_ = true;
        usable_ = TargetUsable(target_);
        return;
    }
    // Stays locked for the rest of the lease's life, even when no memory target is set; destroying
    // the member unlocks it.
    memoryLock_ = std::unique_lock<std::mutex>(state.memoryLock);
    if (state.hasMemory) {
        target_ = state.memory;
        usable_ = TargetUsable(target_);
    }
}

TargetLease::~TargetLease() {
    if (fromProvider_ && provider_.release != nullptr) {
        provider_.release(token_, changed_);
    }
}

ULONG ScreenDepth() {
    return screenDepth.load(std::memory_order_relaxed);
}

void ScreenSize(ULONG* width, ULONG* height) {
    *width = screenWidth.load(std::memory_order_relaxed);
    *height = screenHeight.load(std::memory_order_relaxed);
}

} // namespace vortexa::dive

using namespace vortexa::dive;

void DiveSetTargetProvider(const DIVE_TARGET_PROVIDER* provider) {
    Targets& state = State();
    std::lock_guard<std::mutex> guard(state.providerLock);
    state.hasProvider = provider != nullptr;
    state.provider = provider != nullptr ? *provider : DIVE_TARGET_PROVIDER{};
}

// Blocks while a lease holds memoryLock, so a thread must not call this during such a lease of its
// own.
void DiveSetMemoryTarget(const DIVE_TARGET* target) {
    Targets& state = State();
    std::lock_guard<std::mutex> guard(state.memoryLock);
    state.hasMemory = target != nullptr;
    state.memory = target != nullptr ? *target : DIVE_TARGET{};
}

void DiveSetScreenDepth(ULONG bitsPerPixel) {
    screenDepth.store(bitsPerPixel, std::memory_order_relaxed);
}

void DiveSetScreenSize(ULONG width, ULONG height) {
    screenWidth.store(width, std::memory_order_relaxed);
    screenHeight.store(height, std::memory_order_relaxed);
}
