// Exact pixels of blits into memory surfaces: palette lookup, stretching both ways on both
// axes, inversion, clipping to visible rectangles and to the surface, and the provider path.
#include "testing/core/dive_fixture.h"

#include <cstring>

namespace {

using namespace vortexa::testing;

using DiveBlit = DiveFixture;

// One stretch from image to surface. Both picture fields are written row by row, but expected is
// read from the surface's top row, so an upright blit of equal size leaves them identical, and an
// inverted one puts image row 0 on the bottom row.
struct StretchCase {
    const char* name;
    Letters image; // row 0 first
    // Also the size of the surface, so the destination covers it exactly and clipping plays no
    // part in these cases.
    ULONG dstWidth, dstHeight;
    bool invert;
    Letters expected; // top row first
};

TEST_F(DiveBlit, StretchesTheWholeImageOverTheDestination) {
    // A destination pixel takes the source pixel at its index * source size / destination size,
    // rounded down, on each axis. Halving four columns picks 0 * 4 / 2 = 0 and 1 * 4 / 2 = 2,
    // hence "ac" from "abcd". Inversion only changes the edge that lines are counted from: the
    // bottom instead of the top.
    const StretchCase cases[] = {
        {"same size, inverted", {"ab", "cd"}, 2, 2, true, {"cd", "ab"}},
        {"same size, upright", {"ab", "cd"}, 2, 2, false, {"ab", "cd"}},
        {"double, inverted", {"ab", "cd"}, 4, 4, true, {"ccdd", "ccdd", "aabb", "aabb"}},
        {"double, upright", {"ab", "cd"}, 4, 4, false, {"aabb", "aabb", "ccdd", "ccdd"}},
        {"half, inverted", {"abcd", "efgh", "ijkl", "mnop"}, 2, 2, true, {"ik", "ac"}},
        {"half, upright", {"abcd", "efgh", "ijkl", "mnop"}, 2, 2, false, {"ac", "ik"}},
        // Columns 0,0,1,1,2 (dx * 3 / 5); lines from the bottom 0,0,1 (y * 2 / 3).
        {"3x2 up to 5x3", {"abc", "def"}, 5, 3, true, {"ddeef", "aabbc", "aabbc"}},
        // Columns 0,1,3 (dx * 5 / 3); lines from the top 0,1 (y * 3 / 2).
        {"5x3 down to 3x2", {"abcde", "fghij", "klmno"}, 3, 2, false, {"abd", "fgi"}},
        {"wider, shorter", {"ab", "cd", "ef", "gh"}, 4, 2, true, {"eeff", "aabb"}},
        {"one pixel", {"z"}, 3, 2, true, {"zzz", "zzz"}},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ULONG buffer = AllocImage(c.image);
        // One visible rectangle over the whole destination; with an empty list nothing would be
        // drawn.
        std::vector<RECTL> all{{0, 0, LONG(c.dstWidth), LONG(c.dstHeight)}};
        SETUP_BLITTER setup = Record(ULONG(c.image[0].size()), ULONG(c.image.size()), c.dstWidth,
                                     c.dstHeight, c.invert, all);
        ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
        Surface surface(LONG(c.dstWidth), LONG(c.dstHeight));
        DIVE_TARGET target = surface.Target();
        // Set again in each round, because the surface of the round before is already destroyed
        // when the next blit runs.
        DiveSetMemoryTarget(&target);
        EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
        EXPECT_EQ(Read(surface), c.expected);
        EXPECT_EQ(DiveFreeImageBuffer(dive, buffer), DIVE_SUCCESS);
    }
}

// One clipped blit. The rectangles are relative to the destination's corner, not the surface's:
// with the corner at (1, 1), the rectangle 0,0,4,4 still shows all four columns and rows.
struct ClipCase {
    const char* name;
    LONG dstX, dstY; // destination's corner in the surface, y upward
    LONG surfaceWidth, surfaceHeight;
    std::vector<RECTL> rects;
    Letters expected;
};

// A 4x4 image shown 1:1 and inverted: top row first the surface would read mnop ijkl efgh abcd.
TEST_F(DiveBlit, DrawsOnlyInsideVisibleRectanglesAndTheSurface) {
    const Letters image{"abcd", "efgh", "ijkl", "mnop"};
    // With the corner at (-2, -1), surface column 0 shows image column 2 and the bottom surface
    // row shows image row 1, so that row reads "gh" and the top row stays blank. Blank pixels read
    // as '.'.
    const ClipCase cases[] = {
        {"whole destination", 0, 0, 4, 4, {{0, 0, 4, 4}}, {"mnop", "ijkl", "efgh", "abcd"}},
        {"centre; right and top exclusive",
         0,
         0,
         4,
         4,
         {{1, 1, 3, 3}},
         {"....", ".jk.", ".fg.", "...."}},
        {"two rectangles",
         0,
         0,
         4,
         4,
         {{0, 0, 1, 4}, {3, 0, 4, 1}},
         {"m...", "i...", "e...", "a..d"}},
        {"overlapping rectangles",
         0,
         0,
         4,
         4,
         {{0, 0, 3, 2}, {1, 1, 4, 2}},
         {"....", "....", "efgh", "abc."}},
        {"rectangle beyond the destination",
         0,
         0,
         4,
         4,
         {{-5, -5, 100, 100}},
         {"mnop", "ijkl", "efgh", "abcd"}},
        {"empty and reversed rectangles",
         0,
         0,
         4,
         4,
         {{2, 2, 2, 4}, {3, 3, 1, 1}},
         {"....", "....", "....", "...."}},
        {"no rectangles", 0, 0, 4, 4, {}, {"....", "....", "....", "...."}},
        {"surface smaller than the destination", 0, 0, 2, 3, {{0, 0, 4, 4}}, {"ij", "ef", "ab"}},
        {"surface larger",
         0,
         0,
         5,
         5,
         {{0, 0, 4, 4}},
         {".....", "mnop.", "ijkl.", "efgh.", "abcd."}},
        {"destination offset into the surface",
         1,
         1,
         6,
         5,
         {{0, 0, 4, 4}},
         {".mnop.", ".ijkl.", ".efgh.", ".abcd.", "......"}},
        {"destination partly left of and below the surface",
         -2,
         -1,
         4,
         4,
         {{0, 0, 4, 4}},
         {"....", "op..", "kl..", "gh.."}},
        {"destination entirely off the surface",
         10,
         0,
         4,
         4,
         {{0, 0, 4, 4}},
         {"....", "....", "....", "...."}},
    };
    // One buffer serves every case, since only the blitter record and the surface change between
    // them.
    const ULONG buffer = AllocImage(image);
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy that can be changed, because it is overwritten below while the case itself is
        // const.
        std::vector<RECTL> rects = c.rects;
        SETUP_BLITTER setup = Record(4, 4, 4, 4, true, rects);
        // The position has to be in the record before DiveSetupBlitter, which copies the fields; a
        // later change to the record would not reach the blit.
        setup.lDstPosX = c.dstX;
        setup.lDstPosY = c.dstY;
        ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
        // The vector keeps its size and storage, so a blitter that had kept the caller's pointer
        // would now see only empty rectangles and draw nothing.
        rects.assign(rects.size(), RECTL{0, 0, 0, 0}); // the record's rectangles were copied
        Surface surface(c.surfaceWidth, c.surfaceHeight);
        DIVE_TARGET target = surface.Target();
        DiveSetMemoryTarget(&target);
        // Success is also expected where no pixel is drawn, as with no rectangles or a destination
        // off the surface.
        EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
        EXPECT_EQ(Read(surface), c.expected);
    }
}

TEST_F(DiveBlit, MapsImageBytesThroughTheSourcePalette) {
    // Indexes 0 and 255 are the two ends of the palette. The row is a list of characters because a
    // string literal would end at its zero byte.
    const ULONG buffer = AllocImage({{char(0), char(1), char(255), 'b'}});
    std::vector<RECTL> all{{0, 0, 4, 1}};
    SETUP_BLITTER setup = Record(4, 1, 4, 1, true, all);
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    Surface surface(4, 1);
    DIVE_TARGET target = surface.Target();
    DiveSetMemoryTarget(&target);

    // Words 0x01RRGGBB as the program stores them: bytes blue, green, red, options in memory.
    const ULONG words[2] = {0x01102030, 0x01A0B0C0};
    // Changes entries 1 and 2 only. The cast is needed because the parameter is not const, though
    // the call just reads the entries.
    ASSERT_EQ(DiveSetSourcePalette(dive, 1, 2, reinterpret_cast<PBYTE>(const_cast<ULONG*>(words))),
              DIVE_SUCCESS);
    const BYTE entry255[4] = {0x03, 0x02, 0x01, 0x00}; // blue 3, green 2, red 1
    // Start 255 with count 1 is the last range that fits, since 256 - 255 leaves room for one
    // entry. The options byte is 0 here and 1 in the words above, yet both results have ff on top.
    ASSERT_EQ(DiveSetSourcePalette(dive, 255, 1, const_cast<PBYTE>(entry255)), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(surface.pixels[0], Colour(0)) << "entry 0 kept";
    EXPECT_EQ(surface.pixels[1], 0xff102030u);
    EXPECT_EQ(surface.pixels[2], 0xff010203u);
    EXPECT_EQ(surface.pixels[3], Colour('b')) << "entries after the changed range kept";

    // A later palette shows with the next blit of the same buffer.
    const ULONG grey = 0x01808080;
    ASSERT_EQ(DiveSetSourcePalette(dive, 0, 1, reinterpret_cast<PBYTE>(const_cast<ULONG*>(&grey))),
              DIVE_SUCCESS);
    // No new setup is needed: the blit reads the instance's palette each time, and the blitter
    // record holds no colours.
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(surface.pixels[0], 0xff808080u);
}

// The program may set the blitter up for a size whose render was refused; the blit must then
// stretch the buffer it has by the buffer's own size and read nothing past it.
TEST_F(DiveBlit, UsesTheBufferSizeWhenTheRecordNamesAnother) {
    const ULONG buffer = AllocImage({"ab", "cd"});
    std::vector<RECTL> all{{0, 0, 4, 2}};
    // By the record's size, destination column 3 would read source column 3 * 640 / 4 = 480; by
    // the buffer's size it reads 3 * 2 / 4 = 1.
    SETUP_BLITTER setup = Record(640, 480, 4, 2, true, all);
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    Surface surface(4, 2);
    DIVE_TARGET target = surface.Target();
    DiveSetMemoryTarget(&target);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(Read(surface), (Letters{"ccdd", "aabb"}));
}

TEST_F(DiveBlit, NullRecordTurnsBlittingOffUntilTheNextRecord) {
    const ULONG buffer = AllocImage({"ab", "cd"});
    std::vector<RECTL> all{{0, 0, 2, 2}};
    SETUP_BLITTER setup = Record(2, 2, 2, 2, true, all);
    Surface surface(2, 2);
    DIVE_TARGET target = surface.Target();
    DiveSetMemoryTarget(&target);

    // The buffer number is looked up before the blitter state, so this code also shows that the
    // buffer itself was accepted.
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP)
        << "before any record";
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    // Null succeeds and replaces the valid record just set with a default one, whose blitter is
    // off.
    ASSERT_EQ(DiveSetupBlitter(dive, nullptr), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP);
    // Neither refused blit has touched the surface.
    EXPECT_EQ(Read(surface), (Letters{"..", ".."}));

    setup.ulDstWidth = 0; // rejected: leaves blitting off as well
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP);

    setup.ulDstWidth = 2;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(Read(surface), (Letters{"cd", "ab"}));
}

// A fake window layer: one 3x2 surface whose bottom-left corner is at screen point (100, 50).
struct FakeWindows {
    // The state is static because the provider consists of plain functions, which have no object
    // to keep it in.
    static inline Surface* surface = nullptr;
    static inline bool unusable = false; // found, but of no size (a minimised window)
    // Only successful acquires are counted, so acquired and released must match after each blit.
    // releasedChanged counts those releases that reported drawing.
    static inline int acquired = 0, released = 0, releasedChanged = 0;
    static inline LONG askedX = 0, askedY = 0;

    static bool Acquire(LONG x, LONG y, DIVE_TARGET* target, void** token) {
        // Noted before the point is checked, so that a refused request can be examined too.
        askedX = x;
        askedY = y;
        // On a refusal neither target nor token is filled in, and no release is expected.
        if (x != 100 || y != 50) {
            return false;
        }
        // Counted for an unusable window as well, because returning true obliges the caller to
        // release it.
        ++acquired;
        *target = unusable ? DIVE_TARGET{surface->pixels.data(), 0, 0, 0} : surface->Target();
        *token = surface;
        return true;
    }
    static void Release(void* token, bool changed) {
        EXPECT_EQ(token, surface);
        ++released;
        releasedChanged += changed ? 1 : 0;
    }
};

TEST_F(DiveBlit, DrawsIntoTheSurfaceTheProviderFindsElseIntoMemory) {
    const ULONG buffer = AllocImage({"abc", "def"});
    Surface window(3, 2);
    Surface memory(3, 2);
    FakeWindows::surface = &window;
    FakeWindows::unusable = false;
    // Static members outlive a single test run, so the counts start again from zero here.
    FakeWindows::acquired = FakeWindows::released = FakeWindows::releasedChanged = 0;
    const DIVE_TARGET_PROVIDER provider{FakeWindows::Acquire, FakeWindows::Release};
    DiveSetTargetProvider(&provider);
    DIVE_TARGET memoryTarget = memory.Target();
    // Both targets are set together, so the pictures show which of them a blit chose.
    DiveSetMemoryTarget(&memoryTarget);

    std::vector<RECTL> all{{0, 0, 3, 2}};
    SETUP_BLITTER setup = Record(3, 2, 3, 2, true, all);
    setup.lScreenPosX = 100;
    setup.lScreenPosY = 50;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(Read(window), (Letters{"def", "abc"}));
    EXPECT_EQ(Read(memory), (Letters{"...", "..."}));
    EXPECT_EQ(FakeWindows::acquired, 1);
    // The lease ends inside DiveBlitImage, so the release has already happened when the call
    // returns.
    EXPECT_EQ(FakeWindows::released, 1);
    EXPECT_EQ(FakeWindows::releasedChanged, 1);

    // Nothing visible: the surface is released unchanged, so no repaint is asked for.
    std::vector<RECTL> none;
    SETUP_BLITTER hidden = Record(3, 2, 3, 2, true, none);
    hidden.lScreenPosX = 100;
    hidden.lScreenPosY = 50;
    ASSERT_EQ(DiveSetupBlitter(dive, &hidden), DIVE_SUCCESS);
    // StretchBlit returns false when nothing is drawn, so the lease is not marked as changed, but
    // the blit still succeeds.
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(FakeWindows::released, 2);
    EXPECT_EQ(FakeWindows::releasedChanged, 1);

    // The provider finds no window at this point: the memory target gets the blit.
    setup.lScreenPosX = 7;
    setup.lScreenPosY = 8;
    // The blitter keeps its own copy of the screen position, so moving the window means setting
    // the record up again.
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(FakeWindows::askedX, 7);
    EXPECT_EQ(FakeWindows::askedY, 8);
    EXPECT_EQ(Read(memory), (Letters{"def", "abc"}));
    // The hidden blit was the second acquire; the refusal at (7, 8) added none.
    EXPECT_EQ(FakeWindows::acquired, 2);

    // A window of no size: no surface, and the lock taken is given back.
    FakeWindows::unusable = true;
    setup.lScreenPosX = 100;
    setup.lScreenPosY = 50;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    // The memory target is still set but is not used: it stands in only when the provider finds no
    // window, not when the window found has no size.
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_NO_SURFACE);
    EXPECT_EQ(FakeWindows::acquired, 3);
    EXPECT_EQ(FakeWindows::released, 3);
    EXPECT_EQ(FakeWindows::releasedChanged, 1);
}

} // namespace
