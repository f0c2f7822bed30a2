// The millisecond count: a steady clock since start-up, as unsigned 32 bits.
#include "platform/dos/dos.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Start-up: static initialisation of this file, before main.
const Clock::time_point startTime = Clock::now();
std::atomic<ULONG> bias{0};

} // namespace

ULONG DosMsCount() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime).count();
    // Unsigned arithmetic: the count wraps at 2^32 like the old system's.
    return static_cast<ULONG>(static_cast<uint64_t>(elapsed)) +
           bias.load(std::memory_order_relaxed);
}

void DosSetMsCountBias(ULONG value) {
    bias.store(value, std::memory_order_relaxed);
}

// Supported: QSV_MS_COUNT only (iStart = iLast = 14), into a buffer of at least 4 bytes.
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
    if (iStart != QSV_MS_COUNT || iLast != QSV_MS_COUNT || pBuf == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (cbBuf < sizeof(ULONG)) {
        return ERROR_BUFFER_OVERFLOW;
    }
    const ULONG now = DosMsCount();
    std::memcpy(pBuf, &now, sizeof now);
    return NO_ERROR;
}
