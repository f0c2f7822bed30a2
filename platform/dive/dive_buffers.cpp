// Image buffers over the caller's memory, and the source and destination palettes.
#include "platform/dive/dive_instance.h"

using namespace vortexa::dive;

// Supported: FOURCC LUT8 over the caller's memory (pbImageBuffer must not be null: this
// layer never allocates image memory). Numbers start at 1; 0 is never a buffer.
ULONG DiveAllocImageBuffer(HDIVE hDiveInst, PULONG pulBufferNumber, FOURCC fccColorSpace,
                           ULONG ulWidth, ULONG ulHeight, ULONG ulLineSizeBytes,
                           PBYTE pbImageBuffer) {
    std::shared_ptr<Instance> instance = FindInstance(hDiveInst);
    if (!instance) {
        return DIVE_ERR_INVALID_INSTANCE;
    }
    if (pulBufferNumber == nullptr) {
        return DIVE_ERR_INVALID_PARAMETER;
    }
    *pulBufferNumber = 0;
    if (fccColorSpace != FOURCC_LUT8) {
        return DIVE_ERR_SOURCE_FORMAT;
    }
    if (ulWidth == 0 || ulHeight == 0 || ulLineSizeBytes < ulWidth || pbImageBuffer == nullptr) {
        return DIVE_ERR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    if (instance->buffers.size() >= DIVE_MAX_BUFFERS) {
        return DIVE_ERR_ALLOCATION_ERROR;
    }
    ULONG number = instance->nextBuffer;
    while (number == 0 || instance->buffers.count(number) != 0) {
        ++number; // only after 2^32 allocations in one instance
    }
    instance->nextBuffer = number + 1;
    instance->buffers.emplace(number,
                              ImageBuffer{pbImageBuffer, ulWidth, ulHeight, ulLineSizeBytes});
    *pulBufferNumber = number;
    return DIVE_SUCCESS;
}

// Supported fully. Waits for a blit that is reading the buffer, so once this returns the
// caller may free the memory.
ULONG DiveFreeImageBuffer(HDIVE hDiveInst, ULONG ulBufferNumber) {
    std::shared_ptr<Instance> instance = FindInstance(hDiveInst);
    if (!instance) {
        return DIVE_ERR_INVALID_INSTANCE;
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    if (ulBufferNumber == 0 || instance->buffers.erase(ulBufferNumber) == 0) {
        return DIVE_ERR_INVALID_BUFFER_NUMBER;
    }
    return DIVE_SUCCESS;
}

namespace {

bool PaletteRangeValid(ULONG start, ULONG count) {
    return start <= 256 && count <= 256 - start;
}

} // namespace

// Supported: entries are 32-bit words 0x01RRGGBB as laid out in memory on this machine
// (bytes blue, green, red, options); the options byte is ignored.
ULONG DiveSetSourcePalette(HDIVE hDiveInst, ULONG ulStartIndex, ULONG ulNumEntries,
                           PBYTE pbRGB2Entries) {
    std::shared_ptr<Instance> instance = FindInstance(hDiveInst);
    if (!instance) {
        return DIVE_ERR_INVALID_INSTANCE;
    }
    if (!PaletteRangeValid(ulStartIndex, ulNumEntries) ||
        (ulNumEntries > 0 && pbRGB2Entries == nullptr)) {
        return DIVE_ERR_INVALID_PALETTE;
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    for (ULONG i = 0; i < ulNumEntries; ++i) {
        const BYTE* entry = pbRGB2Entries + 4 * i;
        instance->sourcePalette[ulStartIndex + i] =
            0xff000000u | uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
    }
    return DIVE_SUCCESS;
}

// Accepted and ignored: every screen this layer draws on is true-colour, so there is no
// screen palette to map to. NULL entries (the screen's current palette) are the usual call.
ULONG DiveSetDestinationPalette(HDIVE hDiveInst, ULONG ulStartIndex, ULONG ulNumEntries,
                                PBYTE pbRGB2Entries) {
    if (!FindInstance(hDiveInst)) {
        return DIVE_ERR_INVALID_INSTANCE;
    }
    if (!PaletteRangeValid(ulStartIndex, ulNumEntries)) {
        return DIVE_ERR_INVALID_PALETTE;
    }
    return DIVE_SUCCESS;
}
