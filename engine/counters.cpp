#include "engine/counters.h"

#include "engine/render_state.h"

void PublishCounters() {
    const RenderJob& job = renderState.job;
    renderState.pointsComputed.store(static_cast<int32_t>(job.pointsComputed),
                                     std::memory_order_relaxed);
    renderState.pointsReused.store(static_cast<int32_t>(job.pointsReused),
                                   std::memory_order_relaxed);
    renderState.pointsFilled.store(static_cast<int32_t>(job.pointsFilled),
                                   std::memory_order_relaxed);
}
