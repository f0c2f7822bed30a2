// Handles, buffers, records and capabilities: what each call accepts and the code it gives
// for every kind of bad input.
#include "testing/core/dive_fixture.h"

#include <cstddef>
#include <cstring>
#include <functional>

namespace {

using namespace vortexa::testing;

using DiveApi = DiveFixture;

// One record is queried again after each change of screen, so the lengths and the format pointer
// set at the top serve every successful query here.
TEST_F(DiveApi, CapabilitiesReportTheScreenAndRefuseShortRecords) {
    BYTE formats[100] = {};
    DIVE_CAPS caps{};
    caps.ulStructLen = 56; // the length the program passes
    caps.ulFormatLength = sizeof formats;
    // Receives two FOURCCs back to back: the input format in bytes 0 to 3 and the output format in
    // bytes 4 to 7. They are read with memcpy because a BYTE array need not be aligned for a
    // FOURCC.
    caps.pFormatData = formats;
    ASSERT_EQ(DiveQueryCaps(&caps, 0), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulDepth, 32u) << "default depth";
    EXPECT_EQ(caps.ulInputFormats, 1u);
    FOURCC first;
    std::memcpy(&first, formats, sizeof first);
    EXPECT_EQ(first, FOURCC_LUT8);

    DiveSetScreenDepth(4);
    DiveSetScreenSize(1920, 1080);
    ASSERT_EQ(DiveQueryCaps(&caps, 0), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulDepth, 4u);
    EXPECT_EQ(caps.ulHorizontalResolution, 1920u);
    EXPECT_EQ(caps.ulVerticalResolution, 1080u);
    // At 4 bits two pixels share a byte: 1920 * 4 / 8 = 960.
    EXPECT_EQ(caps.ulScanLineBytes, 960u);
    // Each depth a screen reports: its own colour encoding and the bytes of a scan line.
    struct Screen {
        ULONG depth;
        FOURCC encoding;
        ULONG scanLineBytes;
    };
    for (const Screen& screen :
         {Screen{8, FOURCC_LUT8, 1920}, Screen{15, mmioFOURCC('R', '5', '5', '5'), 3840},
          Screen{16, mmioFOURCC('R', '5', '6', '5'), 3840},
          Screen{24, mmioFOURCC('B', 'G', 'R', '3'), 5760},
          Screen{32, mmioFOURCC('B', 'G', 'R', '4'), 7680}}) {
        DiveSetScreenDepth(screen.depth);
        ASSERT_EQ(DiveQueryCaps(&caps, 0), DIVE_SUCCESS);
        EXPECT_EQ(caps.ulDepth, screen.depth);
        EXPECT_EQ(caps.fccColorEncoding, screen.encoding) << screen.depth << " bits";
        // From 8 bits up a pixel takes whole bytes, so 15 bits needs two and gives 3840, the same
        // as 16 bits, while 24 bits is packed in three and gives 5760.
        EXPECT_EQ(caps.ulScanLineBytes, screen.scanLineBytes) << screen.depth << " bits";
        FOURCC output;
        std::memcpy(&output, formats + sizeof(FOURCC), sizeof output);
        EXPECT_EQ(output, screen.encoding) << "the output format is the screen's own";
    }
    // Depth and size are set without an instance handle, so the test puts the depth back itself;
    // 32 is the default it checked at the start.
    DiveSetScreenDepth(32);
    DiveSetScreenSize(0, 0);

    DIVE_CAPS shortCaps{};
    // One byte below the 56 accepted above, so this pins the limit itself. The 77 is a marker that
    // would be lost if the refused call filled in the record.
    shortCaps.ulStructLen = 55;
    shortCaps.ulDepth = 77;
    EXPECT_EQ(DiveQueryCaps(&shortCaps, 0), DIVE_ERR_INSUFFICIENT_LENGTH);
    EXPECT_EQ(shortCaps.ulDepth, 77u) << "a refused record is left alone";

    DIVE_CAPS noFormats = caps;
    // Room for one FOURCC where two are reported. Unlike a short record, this refusal does write a
    // field: the needed length of 8, with which a caller can retry.
    noFormats.ulFormatLength = 4;
    EXPECT_EQ(DiveQueryCaps(&noFormats, 0), DIVE_ERR_INSUFFICIENT_LENGTH);
    EXPECT_EQ(noFormats.ulFormatLength, 8u) << "tells the length needed";
    EXPECT_EQ(DiveQueryCaps(nullptr, 0), DIVE_ERR_INVALID_PARAMETER);
}

TEST_F(DiveApi, ClosedAndUnknownInstancesFailEveryCall) {
    HDIVE closed = 0;
    ASSERT_EQ(DiveOpen(&closed, FALSE, nullptr), DIVE_SUCCESS);
    EXPECT_NE(closed, 0u);
    EXPECT_NE(closed, dive);
    ASSERT_EQ(DiveClose(closed), DIVE_SUCCESS);
    // Opened before the old handle is tried again, so the loop below also shows that a later open
    // does not bring a closed handle back to life.
    HDIVE reopened = 0;
    ASSERT_EQ(DiveOpen(&reopened, FALSE, nullptr), DIVE_SUCCESS);
    EXPECT_NE(reopened, closed) << "a closed handle is not handed out again";

    BYTE pixels[4] = {};
    ULONG number = 0;
    SETUP_BLITTER setup{};
    // Three kinds of bad handle: the zero value, one that was valid until its close, and one that
    // no open in this test returned.
    for (HDIVE bad : {HDIVE{0}, closed, HDIVE{0xdead}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DiveClose(bad), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(DiveAllocImageBuffer(bad, &number, FOURCC_LUT8, 2, 2, 2, pixels),
                  DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(DiveFreeImageBuffer(bad, 1), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(DiveSetSourcePalette(bad, 0, 1, pixels), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(DiveSetDestinationPalette(bad, 0, 256, nullptr), DIVE_ERR_INVALID_INSTANCE);
        // The record is all zeros, so its length would be refused too; the expected code shows
        // that the instance is checked first.
        EXPECT_EQ(DiveSetupBlitter(bad, &setup), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(DiveBlitImage(bad, 1, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_INSTANCE);
    }
    EXPECT_EQ(DiveClose(reopened), DIVE_SUCCESS);

    // Buffers belong to their instance: closing one leaves the other's numbers working.
    PVOID frameBuffer = &number;
    HDIVE other = 0;
    ASSERT_EQ(DiveOpen(&other, TRUE, &frameBuffer), DIVE_SUCCESS);
    // The variable held a non-null address before the call, so null here proves that DiveOpen
    // wrote it.
    EXPECT_EQ(frameBuffer, nullptr) << "no direct frame-buffer access";
    const ULONG mine = AllocImage({"ab"});
    EXPECT_EQ(DiveFreeImageBuffer(other, mine), DIVE_ERR_INVALID_BUFFER_NUMBER);
    EXPECT_EQ(DiveClose(other), DIVE_SUCCESS);
    EXPECT_EQ(DiveFreeImageBuffer(dive, mine), DIVE_SUCCESS);
    EXPECT_EQ(DiveOpen(nullptr, FALSE, nullptr), DIVE_ERR_INVALID_PARAMETER);
}

TEST_F(DiveApi, InstancesRunOutAtTheLimitAndComeBackWhenClosed) {
    std::vector<HDIVE> opened;
    HDIVE handle = 0;
    ULONG rc;
    // The open runs before the size test, so rc holds the result of the last attempt. The size
    // test only ends the loop if the limit fails to hold; normally 63 opens succeed beside the
    // fixture's one and the next is refused.
    while ((rc = DiveOpen(&handle, FALSE, nullptr)) == DIVE_SUCCESS &&
           opened.size() < DIVE_MAX_INSTANCES + 1) {
        opened.push_back(handle);
    }
    EXPECT_EQ(rc, DIVE_ERR_TOO_MANY_INSTANCES);
    // The variable still held the last good handle, so the failed open must have cleared it.
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(opened.size() + 1, size_t{DIVE_MAX_INSTANCES}) << "the fixture holds one";
    for (HDIVE h : opened) {
        EXPECT_EQ(DiveClose(h), DIVE_SUCCESS);
    }
    EXPECT_EQ(DiveOpen(&handle, FALSE, nullptr), DIVE_SUCCESS);
    EXPECT_EQ(DiveClose(handle), DIVE_SUCCESS);
}

TEST_F(DiveApi, BufferNumbersStartAtOneAndFreeingIsChecked) {
    const ULONG first = AllocImage({"ab"});
    const ULONG second = AllocImage({"cd"});
    // Numbering from 1 keeps 0 free, which as a blit destination means the screen
    // (DIVE_BUFFER_SCREEN).
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(DiveFreeImageBuffer(dive, 0), DIVE_ERR_INVALID_BUFFER_NUMBER) << "0 is no buffer";
    EXPECT_EQ(DiveFreeImageBuffer(dive, 77), DIVE_ERR_INVALID_BUFFER_NUMBER);
    EXPECT_EQ(DiveFreeImageBuffer(dive, first), DIVE_SUCCESS);
    EXPECT_EQ(DiveFreeImageBuffer(dive, first), DIVE_ERR_INVALID_BUFFER_NUMBER) << "twice";
    // A stale copy of the freed number therefore fails instead of silently reaching the new image.
    EXPECT_NE(AllocImage({"ef"}), first) << "numbers are not reused at once";
}

TEST_F(DiveApi, AllocationRefusesBadArgumentsAndReportsNoNumber) {
    BYTE pixels[16] = {};
    struct Case {
        const char* name;
        bool nullNumber;
        FOURCC format;
        // The line is the length of a row in bytes. LUT8 takes one byte per pixel, so width 4
        // needs at least 4 and the case with 3 is refused.
        ULONG width, height, line;
        PBYTE memory;
        ULONG expected;
    } cases[] = {
        {"no number pointer", true, FOURCC_LUT8, 2, 2, 2, pixels, DIVE_ERR_INVALID_PARAMETER},
        {"not LUT8", false, mmioFOURCC('B', 'G', 'R', '4'), 2, 2, 2, pixels,
         DIVE_ERR_SOURCE_FORMAT},
        {"zero width", false, FOURCC_LUT8, 0, 2, 2, pixels, DIVE_ERR_INVALID_PARAMETER},
        {"zero height", false, FOURCC_LUT8, 2, 0, 2, pixels, DIVE_ERR_INVALID_PARAMETER},
        {"line shorter than a row", false, FOURCC_LUT8, 4, 2, 3, pixels,
         DIVE_ERR_INVALID_PARAMETER},
        {"no memory", false, FOURCC_LUT8, 2, 2, 2, nullptr, DIVE_ERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 99 so that the 0 expected after a refusal must have been written by the call.
        ULONG number = 99;
        EXPECT_EQ(DiveAllocImageBuffer(dive, c.nullNumber ? nullptr : &number, c.format, c.width,
                                       c.height, c.line, c.memory),
                  c.expected);
        if (!c.nullNumber) {
            EXPECT_EQ(number, 0u);
        }
    }
}

TEST_F(DiveApi, PaletteRangesAreChecked) {
    BYTE entries[256 * 4] = {};
    EXPECT_EQ(DiveSetSourcePalette(dive, 0, 256, entries), DIVE_SUCCESS);
    // The last valid range: 255 + 1 reaches the table's end at 256 exactly, while 250 + 10 = 260
    // below runs past it.
    EXPECT_EQ(DiveSetSourcePalette(dive, 255, 1, entries), DIVE_SUCCESS);
    EXPECT_EQ(DiveSetSourcePalette(dive, 10, 0, nullptr), DIVE_SUCCESS) << "nothing to set";
    EXPECT_EQ(DiveSetSourcePalette(dive, 250, 10, entries), DIVE_ERR_INVALID_PALETTE);
    EXPECT_EQ(DiveSetSourcePalette(dive, 0, 257, entries), DIVE_ERR_INVALID_PALETTE);
    // In 32-bit arithmetic start plus count wraps round to 1, so a check of the sum alone would
    // let this range through.
    EXPECT_EQ(DiveSetSourcePalette(dive, 0xffffffff, 2, entries), DIVE_ERR_INVALID_PALETTE);
    EXPECT_EQ(DiveSetSourcePalette(dive, 0, 4, nullptr), DIVE_ERR_INVALID_PALETTE);
    // A null pointer is accepted for the destination palette, though the source palette refuses it
    // when there are entries to set. The range still counts: 1 + 256 below is refused even with
    // null.
    EXPECT_EQ(DiveSetDestinationPalette(dive, 0, 256, nullptr), DIVE_SUCCESS);
    EXPECT_EQ(DiveSetDestinationPalette(dive, 0, 256, entries), DIVE_SUCCESS);
    EXPECT_EQ(DiveSetDestinationPalette(dive, 1, 256, nullptr), DIVE_ERR_INVALID_PALETTE);
}

TEST_F(DiveApi, BadBlitterRecordsAreRefusedWithoutTouchingMemory) {
    std::vector<RECTL> one{{0, 0, 2, 2}};
    struct Case {
        const char* name;
        // Changes one thing in a record that is otherwise good, so the code returned can be put
        // down to that change.
        std::function<void(SETUP_BLITTER&)> spoil;
        ULONG expected;
    } cases[] = {
        {"record too short", [](SETUP_BLITTER& s) { s.ulStructLen = 8; },
         DIVE_ERR_INSUFFICIENT_LENGTH},
        {"source not LUT8",
         [](SETUP_BLITTER& s) { s.fccSrcColorFormat = mmioFOURCC('Y', 'U', 'V', '9'); },
         DIVE_ERR_SOURCE_FORMAT},
        {"destination not the screen's",
         [](SETUP_BLITTER& s) { s.fccDstColorFormat = FOURCC_LUT8; }, DIVE_ERR_DESTINATION_FORMAT},
        {"zero source width", [](SETUP_BLITTER& s) { s.ulSrcWidth = 0; },
         DIVE_ERR_INVALID_PARAMETER},
        {"zero source height", [](SETUP_BLITTER& s) { s.ulSrcHeight = 0; },
         DIVE_ERR_INVALID_PARAMETER},
        {"zero destination width", [](SETUP_BLITTER& s) { s.ulDstWidth = 0; },
         DIVE_ERR_INVALID_PARAMETER},
        {"zero destination height", [](SETUP_BLITTER& s) { s.ulDstHeight = 0; },
         DIVE_ERR_INVALID_PARAMETER},
        // The count would read far past the one rectangle there is.
        {"too many rectangles",
         [](SETUP_BLITTER& s) { s.ulNumDstRects = DIVE_MAX_VISIBLE_RECTS + 1; },
         DIVE_ERR_INVALID_PARAMETER},
        {"rectangles missing", [](SETUP_BLITTER& s) { s.pVisDstRects = nullptr; },
         DIVE_ERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the damage done by one does not carry over into the next.
        SETUP_BLITTER setup = Record(2, 2, 2, 2, true, one);
        c.spoil(setup);
        EXPECT_EQ(DiveSetupBlitter(dive, &setup), c.expected);
    }
}

// Supplies the missing pieces one at a time, so the order of the steps matters: the record first,
// then a surface, then a valid source and destination, until the blit succeeds.
TEST_F(DiveApi, BlitGivesADistinctCodeForEachMissingPiece) {
    std::vector<RECTL> all{{0, 0, 2, 1}};
    SETUP_BLITTER setup = Record(2, 1, 2, 1, true, all);
    Surface surface(2, 1);
    DIVE_TARGET target = surface.Target();
    const ULONG buffer = AllocImage({"ab"});

    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP);
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_NO_SURFACE)
        << "no provider and no memory target";
    // A target is set this time but has no pixels; the next one has pixels but a stride of 1 for a
    // width of 2, so its rows would overlap. Both count as no surface.
    DIVE_TARGET broken{nullptr, 2, 1, 2};
    DiveSetMemoryTarget(&broken);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_NO_SURFACE);
    DIVE_TARGET narrowStride{surface.pixels.data(), 2, 1, 1};
    DiveSetMemoryTarget(&narrowStride);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_NO_SURFACE);
    DiveSetMemoryTarget(&target);
    EXPECT_EQ(DiveBlitImage(dive, 0, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_BUFFER_NUMBER);
    EXPECT_EQ(DiveBlitImage(dive, buffer + 1, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_BUFFER_NUMBER);
    // The buffer is a valid source here, so the refusal comes from naming it as the destination.
    EXPECT_EQ(DiveBlitImage(dive, buffer, buffer), DIVE_ERR_INVALID_CONVERSION)
        << "only the screen is a destination";
    // Must come before the successful blit: the untouched dots show that none of the refused calls
    // drew anything.
    EXPECT_EQ(Read(surface), (Letters{".."}));
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(Read(surface), (Letters{"ab"}));
    ASSERT_EQ(DiveFreeImageBuffer(dive, buffer), DIVE_SUCCESS);
    // The record and the target are still the ones that just worked, so only the freed buffer can
    // cause this failure.
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_BUFFER_NUMBER)
        << "freed";
}

} // namespace
