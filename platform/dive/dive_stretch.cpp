#include "platform/dive/dive_stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vortexa::dive {

namespace {

struct Span {
    int64_t x0, x1, y0, y1; // destination coordinates, y upward, exclusive ends
};

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// One destination row from one image row. A blit during a render (a right click, a resize)
// shows the image as far as the render has got, so the render thread may be writing the row
// while it is read here: each byte shows its old or its new value. The thread sanitizer is told
// to look away from exactly these reads; everything else the blit does stays checked.
void LookUpImageRow(const BYTE* in, const uint32_t* map, const uint32_t* lut, uint32_t* out,
                    size_t count) {
#if defined(__SANITIZE_THREAD__)
    uint32_t values[256];
    for (size_t done = 0; done < count; done += 256) {
        const size_t n = std::min<size_t>(256, count - done);
        __tsan_ignore_thread_begin();
        for (size_t i = 0; i < n; ++i) {
            values[i] = in[map[done + i]];
        }
        __tsan_ignore_thread_end();
        for (size_t i = 0; i < n; ++i) {
            out[done + i] = lut[values[i]];
        }
    }
#else
    for (size_t i = 0; i < count; ++i) {
        out[i] = lut[in[map[i]]];
    }
#endif
}

} // namespace

bool TargetUsable(const DIVE_TARGET& target) {
    return target.pixels != nullptr && target.width > 0 && target.height > 0 &&
           target.stride >= target.width;
}

bool StretchBlit(const StretchSource& source, const StretchGeometry& geometry, const uint32_t* lut,
                 const DIVE_TARGET& target) {
    if (!TargetUsable(target) || source.pixels == nullptr || source.width == 0 ||
        source.height == 0 || source.lineBytes < source.width || geometry.dstWidth == 0 ||
        geometry.dstHeight == 0 || (geometry.rectCount > 0 && geometry.rects == nullptr)) {
        return false;
    }
    const int64_t dstW = geometry.dstWidth;
    const int64_t dstH = geometry.dstHeight;
    const int64_t posX = geometry.dstPosX;
    const int64_t posY = geometry.dstPosY;
    const int64_t surfW = target.width;
    const int64_t surfH = target.height;

    // Each visible rectangle clipped to the destination and to the surface.
    std::vector<Span> spans;
    spans.reserve(geometry.rectCount);
    int64_t minX = INT64_MAX;
    int64_t maxX = INT64_MIN;
    for (size_t i = 0; i < geometry.rectCount; ++i) {
        const RECTL& r = geometry.rects[i];
        Span s{std::max<int64_t>({r.xLeft, 0, -posX}),
               std::min<int64_t>({r.xRight, dstW, surfW - posX}),
               std::max<int64_t>({r.yBottom, 0, -posY}),
               std::min<int64_t>({r.yTop, dstH, surfH - posY})};
        if (s.x0 >= s.x1 || s.y0 >= s.y1) {
            continue;
        }
        spans.push_back(s);
        minX = std::min(minX, s.x0);
        maxX = std::max(maxX, s.x1);
    }
    if (spans.empty()) {
        return false;
    }

    // One column map per blit, over the columns some rectangle shows (at most the surface's
    // width), so the per-pixel work is a lookup and a palette read.
    std::vector<uint32_t> columns(static_cast<size_t>(maxX - minX));
    for (int64_t x = minX; x < maxX; ++x) {
        columns[static_cast<size_t>(x - minX)] =
            static_cast<uint32_t>(static_cast<uint64_t>(x) * source.width / geometry.dstWidth);
    }

    for (const Span& s : spans) {
        const size_t count = static_cast<size_t>(s.x1 - s.x0);
        const uint32_t* prevOut = nullptr;
        uint64_t prevRow = UINT64_MAX;
        for (int64_t y = s.y0; y < s.y1; ++y) {
            // Destination line counted from the edge that shows image row 0.
            const uint64_t line = geometry.invert ? y : dstH - 1 - y;
            const uint64_t srcRow = line * source.height / geometry.dstHeight;
            const int64_t surfRow = surfH - 1 - (posY + y);
            uint32_t* out = target.pixels + surfRow * target.stride + posX + s.x0;
            if (srcRow == prevRow) {
                // Enlarging: this row repeats the one just drawn.
                std::memcpy(out, prevOut, count * sizeof(uint32_t));
            } else {
                LookUpImageRow(source.pixels + srcRow * source.lineBytes,
                               columns.data() + (s.x0 - minX), lut, out, count);
            }
            prevOut = out;
            prevRow = srcRow;
        }
    }
    return true;
}

} // namespace vortexa::dive
