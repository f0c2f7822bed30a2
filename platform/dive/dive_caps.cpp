// DiveQueryCaps: what the screen offers, from the depth and size the window layer reported.
#include "platform/dive/dive.h"
#include "platform/dive/dive_targets.h"

#include <cstring>

namespace {

// The record is 56 bytes long where pointers take 4 bytes; with 8-byte pointers the same
// fields end at 64. Callers written for the old layout pass 56, so 56 names the whole record.
constexpr ULONG kCapsMinLength = 56;

FOURCC EncodingFor(ULONG depth) {
    switch (depth) {
    case 8:
        return FOURCC_LUT8;
    case 15:
        return mmioFOURCC('R', '5', '5', '5');
    case 16:
        return mmioFOURCC('R', '5', '6', '5');
    case 24:
        return mmioFOURCC('B', 'G', 'R', '3');
    default:
        return mmioFOURCC('B', 'G', 'R', '4');
    }
}

// A 15-bit pixel takes 16 bits, as it does in every format that holds one.
ULONG BitsPerPixel(ULONG depth) {
    return depth == 15 ? 16 : depth;
}

} // namespace

// Supported: plane 0 (the screen). Fills depth, resolution (0 while unknown), scan-line
// bytes, colour encoding, one input format (LUT8) and one output format (the screen's own);
// the format buffer receives the input FOURCCs followed by the output FOURCCs.
ULONG DiveQueryCaps(PDIVE_CAPS pDiveCaps, ULONG ulPlaneBufNum) {
    if (pDiveCaps == nullptr || ulPlaneBufNum != 0) {
        return DIVE_ERR_INVALID_PARAMETER;
    }
    if (pDiveCaps->ulStructLen < kCapsMinLength) {
        return DIVE_ERR_INSUFFICIENT_LENGTH;
    }
    const ULONG depth = vortexa::dive::ScreenDepth();
    ULONG width = 0;
    ULONG height = 0;
    vortexa::dive::ScreenSize(&width, &height);
    const FOURCC formats[2] = {FOURCC_LUT8, EncodingFor(depth)};

    pDiveCaps->ulPlaneCount = 1;
    pDiveCaps->fScreenDirect = FALSE;
    pDiveCaps->fBankSwitched = FALSE;
    pDiveCaps->ulDepth = depth;
    pDiveCaps->ulHorizontalResolution = width;
    pDiveCaps->ulVerticalResolution = height;
    pDiveCaps->ulScanLineBytes = static_cast<ULONG>(uint64_t{width} * BitsPerPixel(depth) / 8);
    pDiveCaps->fccColorEncoding = formats[1];
    pDiveCaps->ulApertureSize = 0; // no direct access to screen memory
    pDiveCaps->ulInputFormats = 1;
    pDiveCaps->ulOutputFormats = 1;
    if (pDiveCaps->pFormatData == nullptr || pDiveCaps->ulFormatLength < sizeof formats) {
        pDiveCaps->ulFormatLength = sizeof formats;
        return DIVE_ERR_INSUFFICIENT_LENGTH;
    }
    std::memcpy(pDiveCaps->pFormatData, formats, sizeof formats);
    pDiveCaps->ulFormatLength = sizeof formats;
    return DIVE_SUCCESS;
}
