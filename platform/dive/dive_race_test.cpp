// Blits on one thread while another frees and replaces the buffer, as the render thread does at
// the start of every render. Run under ThreadSanitizer and AddressSanitizer too.
#include "testing/core/dive_fixture.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace vortexa::testing;

using DiveRace = DiveFixture;

// The render thread's order: free the DIVE buffer, free the memory, allocate and fill new
// memory of another size, wrap it. Every blit sees either a whole image of one value or a
// refused number, never freed memory.
TEST_F(DiveRace, BlitRacingBufferReplacementReadsOnlyLiveImages) {
    constexpr int kRounds = 3000;
    std::atomic<ULONG> published{0};
    std::atomic<bool> done{false};

    std::thread renderer([&] {
        ULONG number = 0;
        BYTE* memory = nullptr;
        for (int round = 1; round <= kRounds; ++round) {
            DiveFreeImageBuffer(dive, number);
            published.store(0);
            delete[] memory;
            const ULONG width = 3 + round % 29;
            const ULONG height = 2 + round % 17;
            memory = new BYTE[size_t(width) * height];
            std::memset(memory, round % 200 + 1, size_t(width) * height);
            ASSERT_EQ(
                DiveAllocImageBuffer(dive, &number, FOURCC_LUT8, width, height, width, memory),
                DIVE_SUCCESS);
            published.store(number);
            std::this_thread::yield(); // let blits find this buffer before it goes
        }
        DiveFreeImageBuffer(dive, number);
        published.store(0);
        delete[] memory;
        done.store(true);
    });

    // A third thread changes the record and palette meanwhile, as resizing and colour changes do.
    std::thread changer([&] {
        std::vector<RECTL> rects{{0, 0, 16, 9}};
        ULONG words[256];
        for (int i = 0; !done.load(); ++i) {
            SETUP_BLITTER setup = Record(640, 640, 16 + i % 3, 9 + i % 2, i % 2 == 0, rects);
            DiveSetupBlitter(dive, &setup);
            for (int c = 0; c < 256; ++c) {
                words[c] = paletteWords[c];
            }
            DiveSetSourcePalette(dive, 0, 256, reinterpret_cast<PBYTE>(words));
            std::this_thread::yield();
        }
    });

    Surface surface(18, 10);
    DIVE_TARGET target = surface.Target();
    DiveSetMemoryTarget(&target);
    int shown = 0;
    int refused = 0;
    while (!done.load()) {
        const ULONG rc = DiveBlitImage(dive, published.load(), DIVE_BUFFER_SCREEN);
        if (rc == DIVE_SUCCESS) {
            ++shown;
            const uint32_t first = surface.pixels[surface.stride * (surface.height - 1)];
            for (LONG y = 1; y < 9; ++y) { // rows every record size covers
                for (LONG x = 0; x < 16; ++x) {
                    ASSERT_EQ(surface.pixels[size_t(surface.height - 1 - y) * surface.stride + x],
                              first)
                        << "an image mixed from two buffers";
                }
            }
        } else {
            ++refused;
            ASSERT_TRUE(rc == DIVE_ERR_INVALID_BUFFER_NUMBER || rc == DIVE_ERR_BLITTER_NOT_SETUP)
                << std::hex << rc;
        }
    }
    renderer.join();
    changer.join();
    EXPECT_GT(shown + refused, 0);
}

// A window whose lookup parks the blit that has found its buffer until the test lets it go.
struct BlockingWindow {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool insideBlit = false;
    static inline bool mayFinish = false;
    static inline Surface* surface = nullptr;

    static bool Acquire(LONG, LONG, DIVE_TARGET* target, void** token) {
        std::unique_lock<std::mutex> guard(lock);
        insideBlit = true;
        changed.notify_all();
        changed.wait(guard, [] { return mayFinish; });
        *target = surface->Target();
        *token = nullptr;
        return true;
    }
    static void Release(void*, bool) {}
};

// Freeing the buffer or closing the instance waits for it, so the caller may then free the
// image memory.
TEST_F(DiveRace, FreeAndCloseWaitForTheBlitThatFoundTheBuffer) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "free");
        Surface surface(2, 1);
        BlockingWindow::surface = &surface;
        BlockingWindow::insideBlit = false;
        BlockingWindow::mayFinish = false;
        const DIVE_TARGET_PROVIDER provider{BlockingWindow::Acquire, BlockingWindow::Release};
        DiveSetTargetProvider(&provider);
        const ULONG buffer = AllocImage({"ab"});
        std::vector<RECTL> all{{0, 0, 2, 1}};
        SETUP_BLITTER setup = Record(2, 1, 2, 1, true, all);
        ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);

        ULONG blitRc = 1;
        std::thread blitter([&] { blitRc = DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN); });
        {
            std::unique_lock<std::mutex> guard(BlockingWindow::lock);
            BlockingWindow::changed.wait(guard, [] { return BlockingWindow::insideBlit; });
        }
        std::atomic<bool> released{false};
        std::thread releaser([&] {
            EXPECT_EQ(close ? DiveClose(dive) : DiveFreeImageBuffer(dive, buffer), DIVE_SUCCESS);
            released.store(true);
        });
        // With the blit parked inside, a release that does not wait would finish long before.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(released.load()) << "released under a running blit";
        {
            std::lock_guard<std::mutex> guard(BlockingWindow::lock);
            BlockingWindow::mayFinish = true;
        }
        BlockingWindow::changed.notify_all();
        blitter.join();
        releaser.join();
        EXPECT_EQ(blitRc, DIVE_SUCCESS);
        EXPECT_TRUE(released.load());
        EXPECT_EQ(Read(surface), (Letters{"ab"}));
        EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN),
                  close ? DIVE_ERR_INVALID_INSTANCE : DIVE_ERR_INVALID_BUFFER_NUMBER);
    }
    dive = 0; // closed above
}

} // namespace
