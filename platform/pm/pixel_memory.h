// Memory for window surfaces. A window-sized block on 4 KiB pages takes hundreds of page
// faults as it is first filled (a 640x640 surface about 1 ms here, on the way to the first
// image); on transparent huge pages it takes one per 2 MiB. Blocks of at least kHugeBlock
// bytes are mapped on their own, 2 MiB aligned and marked for huge pages; smaller ones come
// from the heap. Where the kernel gives no huge pages the block is an ordinary mapping.
#pragma once

#include <cstddef>
#include <new>

namespace pm {

inline constexpr std::size_t kHugeBlock = std::size_t(512) << 10;

// Null when the memory is refused.
void* AllocatePixelMemory(std::size_t bytes) noexcept;
void FreePixelMemory(void* block, std::size_t bytes) noexcept;

template <class T> struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U> PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* block = AllocatePixelMemory(n * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept { FreePixelMemory(block, n * sizeof(T)); }
    template <class U> bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
};

} // namespace pm
