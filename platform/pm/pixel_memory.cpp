#include "platform/pm/pixel_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace pm {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// The mapped length of a large block: whole huge pages; 0 when it cannot be expressed.
std::size_t MappedLength(std::size_t bytes) {
    if (bytes > std::size_t(-1) - 2 * kHugePage)
        return 0;
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}
} // namespace

void* AllocatePixelMemory(std::size_t bytes) noexcept {
    if (bytes < kHugeBlock)
        return std::malloc(bytes == 0 ? 1 : bytes);
    const std::size_t length = MappedLength(bytes);
    if (length == 0)
        return nullptr;
    // One huge page more than needed, so that an aligned start lies inside; the rest goes back.
    const std::size_t span = length + kHugePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + span, used = aligned + length; end > used)
        munmap(reinterpret_cast<void*>(used), end - used);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, length, MADV_HUGEPAGE); // a hint: without it the block works the same
    return block;
}

void FreePixelMemory(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (bytes < kHugeBlock) {
        std::free(block);
        return;
    }
    munmap(block, MappedLength(bytes));
}

} // namespace pm
