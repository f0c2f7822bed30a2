#include "engine/render_job.h"

#include "engine/clock.h"
#include "engine/counters.h"
#include "engine/diagnostics.h"
#include "engine/mirror.h"
#include "engine/render_state.h"
#include "engine/view.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The plain engine is the reference every faster one must match byte for byte.
const RenderEngine plainEngine = {"plain", RenderMirrored};
const RenderEngine* engines[8] = {&plainEngine};
int engineCount = 1;
std::atomic<const RenderEngine*> selectedEngine{&plainEngine};
std::atomic<ImageSwapFn> releaseImage{nullptr};
std::atomic<ImageSwapFn> attachImage{nullptr};

void CallHook(const std::atomic<ImageSwapFn>& hook) {
    const ImageSwapFn fn = hook.load();
    if (fn != nullptr) {
        fn();
    }
}

} // namespace

const RenderEngine* FindRenderEngine(const char* name) {
    for (int i = 0; i < engineCount; i++) {
        if (std::strcmp(engines[i]->name, name) == 0) {
            return engines[i];
        }
    }
    return nullptr;
}

void RegisterRenderEngine(const RenderEngine* engine) {
    if (engine == nullptr || FindRenderEngine(engine->name) != nullptr ||
        engineCount == static_cast<int>(sizeof engines / sizeof engines[0])) {
        return;
    }
    engines[engineCount++] = engine;
}

const RenderEngine* const* RenderEngineList(int* count) {
    *count = engineCount;
    return engines;
}

void SelectRenderEngine(const RenderEngine* engine) {
    selectedEngine.store(engine != nullptr ? engine : &plainEngine);
}

const RenderEngine* SelectedRenderEngine() {
    return selectedEngine.load();
}

void SetImageSwapHooks(ImageSwapHooks hooks) {
    releaseImage.store(hooks.release);
    attachImage.store(hooks.attach);
}

bool PrepareRender() {
    RenderJob previous = renderState.job;
    CopyViewForJob();
    RenderJob& job = renderState.job;
    if (job.imageWidth < MIN_IMAGE_SIZE || job.imageWidth > MAX_IMAGE_SIZE ||
        job.imageHeight < MIN_IMAGE_SIZE || job.imageHeight > MAX_IMAGE_SIZE) {
        PrintDiag("Render refused: image size %dx%d outside %d..%d\n", job.imageWidth,
                  job.imageHeight, MIN_IMAGE_SIZE, MAX_IMAGE_SIZE);
        renderState.job = previous;
        return false;
    }
    // Everything that can fail is obtained before the old image is given up, so a refused job
    // leaves the previous image on screen.
    const size_t bytes = static_cast<size_t>(job.imageWidth) * job.imageHeight + 2048;
    // Cleared before the attach hook sees it: a blit may show the new buffer at once.
    uint8_t* buffer = NewImageBuffer(bytes);
    bool tablesSized = buffer != nullptr;
    if (tablesSized) {
        try {
            renderState.xCoord.resize(job.imageWidth);
            renderState.yCoord.resize(job.imageHeight);
        } catch (const std::bad_alloc&) {
            tablesSized = false;
        }
    }
    if (!tablesSized) {
        FreeImageBuffer(buffer);
        PrintDiag("Render refused: no memory for a %dx%d image\n", job.imageWidth, job.imageHeight);
        renderState.job = previous;
        return false;
    }

    job.pointsComputed = 0;
    job.pointsReused = 0;
    job.pointsFilled = 0;
    job.escapeCountSum = 0;
    PublishCounters();

    // The release goes before the memory, so a blit never reads freed memory.
    CallHook(releaseImage);
    FreeImageBuffer(renderState.imageBuffer);
    renderState.imageBuffer = buffer;
    renderState.bufferWidth = job.imageWidth;
    renderState.bufferHeight = job.imageHeight;
    CallHook(attachImage);

    ComputeCoordTables();
    renderState.lastProgressMs = engineClock();
    return true;
}

bool RunRenderJob() {
    if (renderState.quitRender.load() == 0) {
        renderState.abortRender.store(0);
    }
    if (!PrepareRender()) {
        return false;
    }
    const uint32_t t0 = engineClock();
    SelectedRenderEngine()->render(0, 0, renderState.job.imageWidth - 1,
                                   renderState.job.imageHeight - 1);
    const uint32_t t1 = engineClock();
    PublishCounters();
    renderState.renderSeconds.store((static_cast<double>(t1) - static_cast<double>(t0)) / 1000.0,
                                    std::memory_order_relaxed);
    return true;
}
