// Video calls the program makes: 8-bit palette images stretched into a window's surface.
// Works without any display: instances, buffers and blits into memory surfaces.
#pragma once

#include "platform/os2def.h"

typedef ULONG HDIVE;
typedef ULONG FOURCC;

#define mmioFOURCC(a, b, c, d)                                                                     \
    ((FOURCC)(BYTE)(a) | ((FOURCC)(BYTE)(b) << 8) | ((FOURCC)(BYTE)(c) << 16) |                    \
     ((FOURCC)(BYTE)(d) << 24))
#define FOURCC_LUT8 mmioFOURCC('L', 'U', 'T', '8')
#define FOURCC_SCRN 0

#define DIVE_BUFFER_SCREEN 0

// Return codes: 0 is success; the others are ours.
#define DIVE_SUCCESS 0x00000000
#define DIVE_ERR_INVALID_INSTANCE 0x00001001
#define DIVE_ERR_SOURCE_FORMAT 0x00001002
#define DIVE_ERR_DESTINATION_FORMAT 0x00001003
#define DIVE_ERR_BLITTER_NOT_SETUP 0x00001004
#define DIVE_ERR_INSUFFICIENT_LENGTH 0x00001005
#define DIVE_ERR_TOO_MANY_INSTANCES 0x00001006
#define DIVE_ERR_NO_FRAME_BUFFER 0x00001007
#define DIVE_ERR_ALLOCATION_ERROR 0x00001008
#define DIVE_ERR_INVALID_BUFFER_NUMBER 0x00001009
#define DIVE_ERR_INVALID_PALETTE 0x0000100A
#define DIVE_ERR_INVALID_CONVERSION 0x0000100B
#define DIVE_ERR_NO_SURFACE 0x0000100C
#define DIVE_ERR_INVALID_PARAMETER 0x0000100D // null pointer, zero size or too many rectangles

// Limits of this implementation.
#define DIVE_MAX_INSTANCES 64
#define DIVE_MAX_BUFFERS 1024       // per instance
#define DIVE_MAX_VISIBLE_RECTS 1024 // per blitter record

struct DIVE_CAPS {
    ULONG ulStructLen;
    ULONG ulPlaneCount;
    BOOL fScreenDirect;
    BOOL fBankSwitched;
    ULONG ulDepth; // bits per screen pixel
    ULONG ulHorizontalResolution;
    ULONG ulVerticalResolution;
    ULONG ulScanLineBytes;
    FOURCC fccColorEncoding;
    ULONG ulApertureSize;
    ULONG ulInputFormats;
    ULONG ulOutputFormats;
    ULONG ulFormatLength;
    PVOID pFormatData;
};
typedef DIVE_CAPS* PDIVE_CAPS;

struct SETUP_BLITTER {
    ULONG ulStructLen;
    ULONG fInvert; // 1: image row 0 along the destination's bottom edge
    FOURCC fccSrcColorFormat;
    ULONG ulSrcWidth;
    ULONG ulSrcHeight;
    ULONG ulSrcPosX;
    ULONG ulSrcPosY;
    ULONG ulDitherType;
    FOURCC fccDstColorFormat;
    ULONG ulDstWidth;
    ULONG ulDstHeight;
    LONG lDstPosX;
    LONG lDstPosY;
    LONG lScreenPosX; // destination's bottom-left corner, screen pels counted upward
    LONG lScreenPosY;
    ULONG ulNumDstRects;
    PRECTL pVisDstRects; // visible rectangles relative to the destination, y upward
};
typedef SETUP_BLITTER* PSETUP_BLITTER;

ULONG DiveQueryCaps(PDIVE_CAPS pDiveCaps, ULONG ulPlaneBufNum);
ULONG DiveOpen(HDIVE* phDiveInst, BOOL fNonScreenInstance, PVOID* ppFrameBuffer);
ULONG DiveClose(HDIVE hDiveInst);
ULONG DiveAllocImageBuffer(HDIVE hDiveInst, PULONG pulBufferNumber, FOURCC fccColorSpace,
                           ULONG ulWidth, ULONG ulHeight, ULONG ulLineSizeBytes,
                           PBYTE pbImageBuffer);
ULONG DiveFreeImageBuffer(HDIVE hDiveInst, ULONG ulBufferNumber);
ULONG DiveSetSourcePalette(HDIVE hDiveInst, ULONG ulStartIndex, ULONG ulNumEntries,
                           PBYTE pbRGB2Entries);
ULONG DiveSetDestinationPalette(HDIVE hDiveInst, ULONG ulStartIndex, ULONG ulNumEntries,
                                PBYTE pbRGB2Entries);
ULONG DiveSetupBlitter(HDIVE hDiveInst, PSETUP_BLITTER pSetupBlitter);
ULONG DiveBlitImage(HDIVE hDiveInst, ULONG ulSrcBufNumber, ULONG ulDstBufNumber);
