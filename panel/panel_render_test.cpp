// The panel with the real render thread behind it: what a render stores and shows, and
// sizes the engine refuses passed on without harm.
#include "platform/dos/dos.h"
#include "testing/gui/panel_fixture.h"
#include "worker/worker_state.h"

namespace {

using namespace vortexa::testing;

class RenderedPanelTest : public PanelFixture {
  protected:
    TID renderThread = 0;

    static void RenderThreadEntry(ULONG argument) { RenderThreadMain(argument); }

    void SetUp() override {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        workerState.renderQueue = NULLHANDLE;
        ASSERT_EQ(DosCreateThread(&renderThread, RenderThreadEntry, 0, 0, 32000), NO_ERROR);
        // The thread's own first render, of the default view.
        ASSERT_TRUE(PumpUntil([&] { return rendersDone >= 1; })) << "first render never done";
    }

    void TearDown() override {
        if (renderThread) {
            HMQ queue = workerState.renderQueue.load();
            renderState.abortRender = 1;
            WinPostQueueMsg(queue, WM_QUIT, MPVOID, MPVOID);
            EXPECT_TRUE(PumpUntil([] { return workerState.renderQueue.load() == NULLHANDLE; }))
                << "render thread did not end";
            DosWaitThread(&renderThread, DCWW_WAIT);
        }
        PanelFixture::TearDown();
    }

    // Clicks and waits for the render it asked for.
    void ClickAndRender(ULONG id) {
        const int before = rendersDone;
        Click(id);
        ASSERT_TRUE(PumpUntil([&] { return rendersDone > before; })) << "no render after " << id;
    }
};

TEST_F(RenderedPanelTest, FirstRenderRefreshesThePanel) {
    EXPECT_EQ(FieldText(IDE_XSTART), "-2.10000000000000008881784");
    EXPECT_EQ(FieldText(IDE_YSTART), "-1.55000000000000004440892");
    EXPECT_EQ(FieldText(IDE_XRANGE), "3.10000000000000008881784");
    EXPECT_EQ(FieldText(IDE_WIDTH), "640");
    EXPECT_EQ(FieldText(IDE_COLORSEED), "4");
    char text[PANEL_TEXT_SIZE];
    std::snprintf(text, sizeof text, "%2.3f",
                  renderState.pointsFilled.load() / (640.0 * 640.0) * 100.0);
    EXPECT_EQ(FieldText(IDE_SQUARED), text);
    EXPECT_GT(renderState.pointsFilled.load(), 0);
}

struct SizeCase {
    const char* name;
    ULONG button;
    const char *width, *height;
    int32_t bufferWidth, bufferHeight; // the image the render leaves
    const char* widthShown;            // the width field after the render
};
const SizeCase sizeCases[] = {
    {"calc this masks the width", IDB_CALC, "641", "64", 640, 64, "640"},
    {"custom keeps it", IDR_CUSTOM, "641", "64", 641, 64, "641"},
    // Refused by the engine: the previous image stays, the panel shows what was asked.
    {"custom too large", IDR_CUSTOM, "100000", "8", 641, 64, "100000"},
    {"custom empty", IDR_CUSTOM, "0", "0", 641, 64, "0"},
    {"calc this, width 2 masks to 0", IDB_CALC, "2", "8", 641, 64, "0"},
    {"back to a size it renders", IDB_CALC, "120", "90", 120, 90, "120"},
};

TEST_F(RenderedPanelTest, SizesAreRenderedOrRefusedNeverCrash) {
    for (const SizeCase& c : sizeCases) {
        SCOPED_TRACE(c.name);
        Type(IDE_WIDTH, c.width);
        Type(IDE_HEIGHT, c.height);
        ClickAndRender(c.button);
        EXPECT_EQ(renderState.bufferWidth, c.bufferWidth);
        EXPECT_EQ(renderState.bufferHeight, c.bufferHeight);
        EXPECT_EQ(FieldText(IDE_WIDTH), c.widthShown);
    }
}

} // namespace
