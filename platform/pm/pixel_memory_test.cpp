// Surface memory: every size is usable over its whole length, large blocks start on a huge
// page boundary, and a surface keeps its overlap when it grows onto and shrinks off them.
#include "platform/pm/pm_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(PixelMemoryTest, EverySizeIsUsableAndLargeBlocksAreHugePageAligned) {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t sizes[] = {0,
                                 1,
                                 pm::kHugeBlock - 1,
                                 pm::kHugeBlock,
                                 kHugePage - 1,
                                 kHugePage,
                                 kHugePage + 1,
                                 5 * kHugePage + 12345};
    for (const std::size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(pm::AllocatePixelMemory(bytes));
        ASSERT_NE(block, nullptr);
        if (bytes >= pm::kHugeBlock) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePage, 0u);
        }
        if (bytes > 0) {
            std::memset(block, 0xa5, bytes);
            EXPECT_EQ(block[0], 0xa5);
            EXPECT_EQ(block[bytes - 1], 0xa5);
        }
        pm::FreePixelMemory(block, bytes);
    }
}

TEST(PixelMemoryTest, RefusedSizesGiveNull) {
    EXPECT_EQ(pm::AllocatePixelMemory(std::size_t(-1)), nullptr);
    EXPECT_EQ(pm::AllocatePixelMemory(std::size_t(-1) - (std::size_t(1) << 20)), nullptr);
    std::vector<uint32_t, pm::PixelAllocator<uint32_t>> pixels;
    // What Surface::Resize catches: a size the vector allows but no memory holds.
    EXPECT_THROW(pixels.reserve(std::size_t(1) << 60), std::bad_alloc);
}

TEST(PixelMemoryTest, SurfaceKeepsItsOverlapAcrossTheHugeBlockSize) {
    // 100x100 lies below the huge block size, 700x700 above it; after 0x0 nothing is kept.
    const struct {
        int w, h;
        bool kept;
    } steps[] = {{700, 700, true}, {90, 120, true}, {700, 10, true}, {0, 0, false}, {3, 3, false}};
    constexpr uint32_t kMark = 0xff123456u;
    pm::Surface s;
    s.Resize(100, 100);
    s.pixels[size_t(s.height - 1) * s.width] = kMark; // the bottom-left pel
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.w) + "x" + std::to_string(step.h));
        s.Resize(step.w, step.h);
        ASSERT_EQ(s.width, step.w);
        ASSERT_EQ(s.height, step.h);
        ASSERT_EQ(s.pixels.size(), size_t(step.w) * size_t(step.h));
        if (step.w == 0)
            continue;
        EXPECT_EQ(s.pixels[size_t(s.height - 1) * s.width], step.kept ? kMark : 0xff000000u);
        EXPECT_EQ(s.pixels[size_t(s.width) - 1], 0xff000000u)
            << "the top-right pel is new or black";
    }
}

} // namespace
