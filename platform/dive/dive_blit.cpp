// DiveSetupBlitter and DiveBlitImage.
#include "platform/dive/dive_instance.h"
#include "platform/dive/dive_stretch.h"
#include "platform/dive/dive_targets.h"

using namespace vortexa::dive;

namespace {

// 68 bytes where pointers take 4 bytes (72 with 8-byte pointers); as for the capability
// record, the old length names the whole record.
constexpr ULONG kSetupMinLength = 68;

ULONG CheckSetup(const SETUP_BLITTER& setup) {
    if (setup.ulStructLen < kSetupMinLength) {
        return DIVE_ERR_INSUFFICIENT_LENGTH;
    }
    if (setup.fccSrcColorFormat != FOURCC_LUT8) {
        return DIVE_ERR_SOURCE_FORMAT;
    }
    if (setup.fccDstColorFormat != FOURCC_SCRN) {
        return DIVE_ERR_DESTINATION_FORMAT;
    }
    if (setup.ulSrcWidth == 0 || setup.ulSrcHeight == 0 || setup.ulDstWidth == 0 ||
        setup.ulDstHeight == 0 || setup.ulNumDstRects > DIVE_MAX_VISIBLE_RECTS ||
        (setup.ulNumDstRects > 0 && setup.pVisDstRects == nullptr)) {
        return DIVE_ERR_INVALID_PARAMETER;
    }
    return DIVE_SUCCESS;
}

} // namespace

// Supported: LUT8 source, the screen's format as destination, inversion, destination size,
// destination offset, screen position and up to DIVE_MAX_VISIBLE_RECTS visible rectangles
// (copied). Source position, source size and dither type are kept by the caller's record
// only: a blit always stretches the whole buffer. NULL turns blitting off; so does a
// rejected record, so that no later blit uses geometry the caller did not mean.
ULONG DiveSetupBlitter(HDIVE hDiveInst, PSETUP_BLITTER pSetupBlitter) {
    std::shared_ptr<Instance> instance = FindInstance(hDiveInst);
    if (!instance) {
        return DIVE_ERR_INVALID_INSTANCE;
    }
    const ULONG rc = pSetupBlitter != nullptr ? CheckSetup(*pSetupBlitter) : DIVE_SUCCESS;
    Blitter blitter;
    if (pSetupBlitter != nullptr && rc == DIVE_SUCCESS) {
        const SETUP_BLITTER& s = *pSetupBlitter;
        blitter.on = true;
        blitter.invert = s.fInvert != 0;
        blitter.dstWidth = s.ulDstWidth;
        blitter.dstHeight = s.ulDstHeight;
        blitter.dstPosX = s.lDstPosX;
        blitter.dstPosY = s.lDstPosY;
        blitter.screenX = s.lScreenPosX;
        blitter.screenY = s.lScreenPosY;
        blitter.visible.assign(s.pVisDstRects, s.pVisDstRects + s.ulNumDstRects);
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    instance->blitter = std::move(blitter);
    return rc;
}

// Supported: an image buffer to the screen (destination DIVE_BUFFER_SCREEN) through the
// current blitter record, into the surface the window layer finds at the record's screen
// position, or into the memory target. The whole buffer is stretched by its own width and
// height, whatever source size the record names.
ULONG DiveBlitImage(HDIVE hDiveInst, ULONG ulSrcBufNumber, ULONG ulDstBufNumber) {
    std::shared_ptr<Instance> instance = FindInstance(hDiveInst);
    if (!instance) {
        return DIVE_ERR_INVALID_INSTANCE;
    }
    if (ulDstBufNumber != DIVE_BUFFER_SCREEN) {
        return DIVE_ERR_INVALID_CONVERSION;
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    auto it = instance->buffers.find(ulSrcBufNumber);
    if (ulSrcBufNumber == 0 || it == instance->buffers.end()) {
        return DIVE_ERR_INVALID_BUFFER_NUMBER;
    }
    const Blitter& blitter = instance->blitter;
    if (!blitter.on) {
        return DIVE_ERR_BLITTER_NOT_SETUP;
    }
    TargetLease lease(blitter.screenX, blitter.screenY);
    if (!lease.usable()) {
        return DIVE_ERR_NO_SURFACE;
    }
    const ImageBuffer& buffer = it->second;
    const StretchSource source{buffer.pixels, buffer.width, buffer.height, buffer.lineBytes};
    const StretchGeometry geometry{blitter.dstWidth,      blitter.dstHeight, blitter.dstPosX,
                                   blitter.dstPosY,       blitter.invert,    blitter.visible.data(),
                                   blitter.visible.size()};
    if (StretchBlit(source, geometry, instance->sourcePalette.data(), lease.target())) {
        lease.markChanged();
    }
    return DIVE_SUCCESS;
}
