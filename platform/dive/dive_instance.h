// Instances, their image buffers, palette and blitter record, behind numbered handles.
// Internal to the video layer.
#pragma once

#include "platform/dive/dive.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vortexa::dive {

struct ImageBuffer {
    const BYTE* pixels; // the caller's memory, never owned
    ULONG width;
    ULONG height;
    ULONG lineBytes;
};

struct Blitter {
    bool on = false;
    bool invert = false;
    ULONG dstWidth = 0;
    ULONG dstHeight = 0;
    LONG dstPosX = 0;
    LONG dstPosY = 0;
    LONG screenX = 0;
    LONG screenY = 0;
    std::vector<RECTL> visible;
};

// Everything below `lock` is read and written only while holding it. A blit holds it from
// finding its buffer to its last pixel, so freeing a buffer waits for such a blit.
struct Instance {
    std::mutex lock;
    std::map<ULONG, ImageBuffer> buffers;
    ULONG nextBuffer = 1;
    std::array<uint32_t, 256> sourcePalette{}; // 0xffRRGGBB
    Blitter blitter;
};

// The open instance with this handle, or null. The instance stays alive while the caller holds
// it, even if another thread closes the handle meanwhile.
std::shared_ptr<Instance> FindInstance(HDIVE handle);

} // namespace vortexa::dive
