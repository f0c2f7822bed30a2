// Device contexts, presentation spaces and the drawing the program does: XOR outline boxes.
#include "platform/pm/pm_internal.h"

#include <algorithm>

namespace pm {

namespace {
HandleTable<DeviceContext> dcs;
HandleTable<PresentationSpace> spaces;

uint32_t Rgb(LONG color) {
    switch (color) {
    case CLR_WHITE:
        return 0xffffffu;
    case CLR_BLACK:
        return 0x000000u;
    default:
        return uint32_t(color) & 0xffffffu;
    }
}

// Draws the box with corners a and b (both included) into the surface, PM coordinates (y up).
// Every pixel of the outline is touched once, so XOR drawing twice restores the surface.
void DrawBox(Surface& s, POINTL a, POINTL b, bool fill, LONG mix, uint32_t rgb) {
    LONG left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    LONG bottom = std::min(a.y, b.y), top = std::max(a.y, b.y);
    auto plot = [&](LONG x, LONG y) {
        if (x < 0 || y < 0 || x >= s.width || y >= s.height)
            return;
        uint32_t& p = s.pixels[size_t(s.height - 1 - y) * s.width + x];
        p = mix == FM_XOR ? (p ^ rgb) | 0xff000000u : rgb | 0xff000000u;
    };
    if (fill) {
        for (LONG y = bottom; y <= top; ++y)
            for (LONG x = left; x <= right; ++x)
                plot(x, y);
        return;
    }
    for (LONG x = left; x <= right; ++x) {
        plot(x, bottom);
        if (top != bottom)
            plot(x, top);
    }
    for (LONG y = bottom + 1; y < top; ++y) {
        plot(left, y);
        if (right != left)
            plot(right, y);
    }
}

std::shared_ptr<Surface> SurfaceOf(HWND hwnd) {
    auto w = FindWindow(hwnd);
    if (w && w->kind == WindowKind::Frame)
        w = FindWindow(w->client);
    return w ? w->surface : nullptr;
}
} // namespace

std::shared_ptr<DeviceContext> FindDC(HDC hdc) {
    return dcs.Find(hdc);
}
std::shared_ptr<PresentationSpace> FindPS(HPS hps) {
    return spaces.Find(hps);
}

HPS CreatePaintPS(HWND hwnd) {
    auto ps = std::make_shared<PresentationSpace>();
    ps->hwnd = hwnd;
    ps->fromBeginPaint = true;
    return spaces.Add(ps);
}

bool DestroyPS(HPS hps) {
    return spaces.Remove(hps) != nullptr;
}

} // namespace pm

// WinOpenWindowDC: a device context that draws into the window's backing surface.
HDC WinOpenWindowDC(HWND hwnd) {
    if (!pm::FindWindow(hwnd))
        return NULLHANDLE;
    auto dc = std::make_shared<pm::DeviceContext>();
    dc->hwnd = hwnd;
    return pm::dcs.Add(dc);
}

// GpiCreatePS: a micro PS in pels; GPIA_ASSOC associates it with hdc at once. Page size unused.
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions) {
    if (!pm::IsAnchor(hab))
        return NULLHANDLE;
    auto ps = std::make_shared<pm::PresentationSpace>();
    if (flOptions & GPIA_ASSOC) {
        auto dc = pm::dcs.Find(hdc);
        if (!dc || !pm::FindWindow(dc->hwnd))
            return NULLHANDLE;
        ps->hdc = hdc;
        ps->hwnd = dc->hwnd;
    }
    return pm::spaces.Add(ps);
}

// GpiAssociate: NULLHANDLE detaches the PS from its device context; otherwise attaches it.
BOOL GpiAssociate(HPS hps, HDC hdc) {
    auto ps = pm::spaces.Find(hps);
    if (!ps)
        return FALSE;
    std::lock_guard<std::mutex> lock(ps->mutex);
    if (hdc == NULLHANDLE) {
        ps->hdc = NULLHANDLE;
        ps->hwnd = NULLHANDLE;
        return TRUE;
    }
    auto dc = pm::dcs.Find(hdc);
    if (!dc || !pm::FindWindow(dc->hwnd))
        return FALSE;
    ps->hdc = hdc;
    ps->hwnd = dc->hwnd;
    return TRUE;
}

// GpiDestroyPS: the handle dies; drawing through it fails afterwards.
BOOL GpiDestroyPS(HPS hps) {
    return pm::DestroyPS(hps) ? TRUE : FALSE;
}

// GpiSetMix: FM_DEFAULT / FM_OVERPAINT (replace) and FM_XOR.
BOOL GpiSetMix(HPS hps, LONG lMixMode) {
    auto ps = pm::spaces.Find(hps);
    if (!ps || (lMixMode != FM_DEFAULT && lMixMode != FM_OVERPAINT && lMixMode != FM_XOR))
        return FALSE;
    std::lock_guard<std::mutex> lock(ps->mutex);
    ps->mix = lMixMode == FM_XOR ? FM_XOR : FM_DEFAULT;
    return TRUE;
}

// GpiSetColor: CLR_WHITE, CLR_BLACK, or a 0xRRGGBB value.
BOOL GpiSetColor(HPS hps, LONG lColor) {
    auto ps = pm::spaces.Find(hps);
    if (!ps || lColor < CLR_WHITE)
        return FALSE;
    std::lock_guard<std::mutex> lock(ps->mutex);
    ps->color = lColor;
    return TRUE;
}

// GpiMove: sets the current position (window pels, y upward).
BOOL GpiMove(HPS hps, PPOINTL pptlPoint) {
    auto ps = pm::spaces.Find(hps);
    if (!ps || pptlPoint == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(ps->mutex);
    ps->position = *pptlPoint;
    return TRUE;
}

// GpiBox: outline (or fill) from the current position to the point, both corners included,
// with the PS's mix and colour; corner rounding is not supported. The current position stays.
LONG GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound) {
    auto ps = pm::spaces.Find(hps);
    if (!ps || pptlPoint == nullptr ||
        (lControl != DRO_OUTLINE && lControl != DRO_FILL && lControl != DRO_OUTLINEFILL))
        return GPI_ERROR;
    HWND hwnd;
    POINTL from;
    LONG mix, color;
    {
        std::lock_guard<std::mutex> lock(ps->mutex);
        hwnd = ps->hwnd;
        from = ps->position;
        mix = ps->mix;
        color = ps->color;
    }
    auto surface = pm::SurfaceOf(hwnd);
    if (!surface)
        return GPI_ERROR;
    {
        std::lock_guard<std::mutex> lock(surface->mutex);
        pm::DrawBox(*surface, from, *pptlPoint, lControl != DRO_OUTLINE, mix, pm::Rgb(color));
    }
    pm::GuiSurfaceChanged(hwnd);
    return GPI_OK;
}

// WinBeginPaint: a PS for the window (a new one when hps is NULLHANDLE) and the whole window
// as the rectangle to paint; the window counts as painted from here on.
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
    auto w = pm::FindWindow(hwnd);
    if (!w)
        return NULLHANDLE;
    {
        std::lock_guard<std::mutex> lock(w->queue->mutex);
        std::erase(w->queue->paintPending, hwnd);
    }
    if (prclPaint) {
        *prclPaint = RECTL{0, 0, 0, 0};
        if (w->surface) {
            std::lock_guard<std::mutex> lock(w->surface->mutex);
            prclPaint->xRight = w->surface->width;
            prclPaint->yTop = w->surface->height;
        }
    }
    if (hps != NULLHANDLE)
        return pm::spaces.Find(hps) ? hps : NULLHANDLE;
    return pm::CreatePaintPS(hwnd);
}

// WinEndPaint: ends the paint; a PS made by WinBeginPaint is destroyed.
BOOL WinEndPaint(HPS hps) {
    auto ps = pm::spaces.Find(hps);
    if (!ps)
        return FALSE;
    if (ps->fromBeginPaint)
        pm::DestroyPS(hps);
    return TRUE;
}
