// The whole program on Qt's offscreen platform, in-process: the drag box while a render ends,
// with the render thread held between its blitter set-up and its blit.
#include "palette/palette_state.h"
#include "testing/gui/program_driver.h"
#include "worker/render_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

using namespace vortexa::testing;

namespace {

class DragBoxTest : public ProgramTest {};

// Holds the render thread once, after the blitter set-up of its WM_VRNENABLED and before its
// blit, until the main thread lets it go.
struct BlitGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool waiting = false;
    bool open = false;

    static BlitGate& Instance() {
        static BlitGate gate;
        return gate;
    }
    static void Hook() {
        BlitGate& gate = Instance();
        std::unique_lock<std::mutex> lock(gate.mutex);
        if (!gate.armed)
            return;
        gate.armed = false;
        gate.waiting = true;
        // Bounded, so that a test that fails before opening it still ends.
        gate.changed.wait_for(lock, std::chrono::seconds(120), [&] { return gate.open; });
        gate.waiting = false;
    }
    void Arm() {
        std::lock_guard<std::mutex> lock(mutex);
        armed = true;
        open = false;
    }
    bool Waiting() {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// A move handled after the render thread's blitter set-up and before its blit draws a box that
// the blit then covers. Whatever comes next in that drag must not draw the covered box again:
// the next move shows only its own box, and a release that does not zoom leaves the new image
// plain. Points in client coordinates (y upward) on the 640 x 640 client of the first start.
TEST_F(DragBoxTest, ABoxCoveredByTheRenderThreadsBlitIsNotDrawnAgain) {
    struct Pixel {
        int x, y;
    };
    struct Case {
        const char* name;
        int movedTo;                   // x of the move before the blit
        std::function<void()> after;   // after the blit
        std::function<bool()> settled; // the surface is read once this holds
        std::vector<Pixel> plain;      // where the image shows as it is
        std::vector<Pixel> boxed;      // where it shows exclusive-or white
    };
    const Case cases[] = {
        // The covered box runs from (100, 500) to (350, 250), the last one to (400, 200).
        {"a move",
         350,
         [] { QTest::mouseMove(Client(), ClientPoint(400, 0)); },
         [] { return displayState.selBox.x2 == 400; },
         {{350, 400}, {200, 250}},
         {{400, 400}, {250, 200}}},
        // The covered box is the one point (100, 500); a box of no width zooms nowhere.
        {"a release without a zoom",
         100,
         [] { QTest::mouseRelease(Client(), Qt::LeftButton, {}, ClientPoint(100, 0)); },
         [] { return displayState.dragState == 0; },
         {{100, 500}, {300, 400}, {200, 300}},
         {}},
    };
    BlitGate& gate = BlitGate::Instance();
    SetRenderBlitHook(BlitGate::Hook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vortexa::testing::FreshConfigFolder("display");
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        driver.Then("first render", IdleAfter(driver, idle), [&] {
            QTest::mousePress(Client(), Qt::LeftButton, {}, ClientPoint(100, 500));
            QTest::mouseMove(Client(), ClientPoint(300, 0));
        });
        driver.Then(
            "first box", [] { return displayState.firstBox == 0; },
            [&] {
                gate.Arm();
                Click(IDB_CALC);
            });
        driver.Then(
            "render thread between set-up and blit", [&] { return gate.Waiting(); },
            [&] { QTest::mouseMove(Client(), ClientPoint(c.movedTo, 0)); });
        size_t blits = 0;
        driver.Then(
            "box drawn before the blit", [&] { return displayState.selBox.x2 == c.movedTo; },
            [&] {
                blits = DiagLog::Instance().Count("DiveBlitImage 0x0000");
                gate.Open();
            });
        driver.Then(
            "blitted",
            [&] {
                return DiagLog::Instance().Count("DiveBlitImage 0x0000") > blits &&
                       driver.Title() == "Vortexa is idle";
            },
            c.after);
        std::vector<uint8_t> image;
        uint32_t palette[256];
        QImage shown;
        driver.Then("settled", c.settled, [&] {
            image = CurrentImage();
            std::memcpy(palette, paletteState.palette, sizeof palette);
            shown = PmClientSurface(displayState.mainClient);
            QTest::mouseRelease(Client(), Qt::LeftButton, {}, ClientPoint(400, 0));
            Frame()->close();
        });
        EXPECT_EQ(driver.Run(), 0);

        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(image.size(), size_t(640) * 640);
        auto colourAt = [&](Pixel p) { return Colour(palette[image[size_t(p.y) * 640 + p.x]]); };
        auto shownAt = [&](Pixel p) { return shown.pixel(p.x, 639 - p.y) | 0xff000000u; };
        for (Pixel p : c.plain)
            EXPECT_EQ(shownAt(p), colourAt(p)) << "plain at " << p.x << ", " << p.y;
        for (Pixel p : c.boxed)
            EXPECT_EQ(shownAt(p), colourAt(p) ^ 0x00ffffffu) << "boxed at " << p.x << ", " << p.y;
    }
    SetRenderBlitHook(nullptr);
}

} // namespace
