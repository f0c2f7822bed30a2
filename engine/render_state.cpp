#include "engine/render_state.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

// Zero-filled as a global: every field is 0 or 0.0 until something writes it.
RenderState renderState;

void ResetRenderState() {
    RenderState& s = renderState;
    s.xStart = 0.0;
    s.yStart = 0.0;
    s.xRange = 0.0;
    s.maxIter = 0;
    s.imageWidth = 0;
    s.imageHeight = 0;
    // Moved on, not cleared: a view kept elsewhere from before the reset never matches again.
    s.viewSerial++;
    s.job = RenderJob{};
    s.imageBuffer = nullptr;
    s.bufferWidth = 0;
    s.bufferHeight = 0;
    s.pointsComputed = 0;
    s.pointsReused = 0;
    s.pointsFilled = 0;
    s.lastProgressMs = 0;
    s.renderSeconds = 0.0;
    s.abortRender = 0;
    s.quitRender = 0;
}

uint8_t* NewImageBuffer(size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    const bool large = bytes >= kHugePage;
    void* block = nullptr;
    if (posix_memalign(&block, large ? kHugePage : alignof(std::max_align_t), bytes) != 0) {
        return nullptr;
    }
    if (large) {
        madvise(block, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    }
    std::memset(block, 0, bytes);
    return static_cast<uint8_t*>(block);
}

void FreeImageBuffer(uint8_t* buffer) {
    std::free(buffer);
}
