#include "engine/fast/side_image.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace {

// The side image of values computed ahead, kept from render to render (renders follow each
// other on one thread). A new one is a fresh mapping in huge pages where the system allows:
// its pages arrive zeroed as the workers first touch them, so the first render (the only one
// of a command-line run) clears nothing up front; a later render clears only the entries of
// its own rows that a render before may have set, which is cheaper than faulting fresh pages
// in again. Images above 2048 x 2048 render without one rather than take hundreds of
// megabytes.
void* mapping = nullptr;
size_t mappedBytes = 0;
uint16_t* side = nullptr;
size_t sideEntries = 0; // what the kept side image holds
// The entries renders may have set since the image was last all zero: [dirtyBegin, dirtyEnd).
size_t dirtyBegin = 0;
size_t dirtyEnd = 0;
// The entries whose pages have been written since the mapping was made (at most: the span
// from the first to the last written, which only decides whether a render touches pages).
size_t touchedBegin = 0;
size_t touchedEnd = 0;

uint16_t* SideFor(size_t entries) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (side != nullptr && entries <= sideEntries) {
        return side;
    }
    if (mapping != nullptr) {
        munmap(mapping, mappedBytes);
        mapping = nullptr;
        side = nullptr;
    }
    // Room to start the image on a huge-page boundary.
    const size_t bytes = entries * sizeof(uint16_t);
    mappedBytes = bytes + kHugePage;
    void* block =
        mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return nullptr;
    }
    mapping = block;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    side = reinterpret_cast<uint16_t*>(start);
    sideEntries = entries;
    dirtyBegin = dirtyEnd = 0;
    touchedBegin = touchedEnd = 0;
    madvise(side, bytes, MADV_HUGEPAGE);
    return side;
}

} // namespace

uint16_t* KeptSideImage(int32_t width, int32_t height, int32_t firstRow, int32_t lastRow,
                        size_t* clearBegin, size_t* clearEnd, size_t* touchBegin,
                        size_t* touchEnd) {
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (area > size_t{2048} * 2048 || SideFor(area) == nullptr) {
        return nullptr;
    }
    // Only the entries of the render's own rows are ever read.
    const size_t begin = static_cast<size_t>(firstRow) * width;
    const size_t end = static_cast<size_t>(lastRow + 1) * width;
    *clearBegin = std::max(begin, dirtyBegin);
    *clearEnd = std::max(*clearBegin, std::min(end, dirtyEnd));
    const bool touched = touchedBegin < touchedEnd && touchedBegin <= begin && end <= touchedEnd;
    *touchBegin = touched ? 0 : begin;
    *touchEnd = touched ? 0 : end;
    touchedBegin = touchedBegin < touchedEnd ? std::min(touchedBegin, begin) : begin;
    touchedEnd = std::max(touchedEnd, end);
    if (dirtyBegin == dirtyEnd) {
        dirtyBegin = begin;
        dirtyEnd = end;
    } else {
        dirtyBegin = std::min(dirtyBegin, begin);
        dirtyEnd = std::max(dirtyEnd, end);
    }
    return side;
}

void PrepareSideImage(int32_t width, int32_t height) {
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (area <= size_t{2048} * 2048 && SideFor(area) != nullptr) {
        std::memset(side, 0, area * sizeof(uint16_t));
        touchedBegin = 0;
        touchedEnd = std::max(touchedEnd, area);
        // A larger render before may have left entries set beyond this size.
        if (dirtyEnd > area) {
            dirtyBegin = std::max(dirtyBegin, area);
        } else {
            dirtyBegin = dirtyEnd = 0;
        }
    }
}
