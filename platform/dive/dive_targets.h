// The surface one blit draws into, locked for the length of the blit. Internal.
#pragma once

#include "platform/dive/dive_target.h"

#include <mutex>

namespace vortexa::dive {

// Finds the provider's surface at the screen point, else the memory target, and holds it
// until destroyed; the provider is told whether pixels changed.
class TargetLease {
  public:
    TargetLease(LONG screenX, LONG screenY);
    ~TargetLease();
    TargetLease(const TargetLease&) = delete;
    TargetLease& operator=(const TargetLease&) = delete;

    bool usable() const { return usable_; }
    const DIVE_TARGET& target() const { return target_; }
    void markChanged() { changed_ = true; }

  private:
    DIVE_TARGET target_{};
    DIVE_TARGET_PROVIDER provider_{};
    void* token_ = nullptr;
    bool fromProvider_ = false;
    bool usable_ = false;
    bool changed_ = false;
    std::unique_lock<std::mutex> memoryLock_;
};

ULONG ScreenDepth();
void ScreenSize(ULONG* width, ULONG* height);

} // namespace vortexa::dive
