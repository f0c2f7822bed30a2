// Regions as lists of rectangles, and the visible region of a window.
#include "platform/pm/pm_internal.h"

#include <algorithm>

namespace {
pm::HandleTable<pm::Region> regions;
}

namespace pm {
std::shared_ptr<Region> FindRegion(HRGN hrgn) {
    return regions.Find(hrgn);
}
} // namespace pm

// GpiCreateRegion: a region holding copies of the rectangles (none: an empty region).
HRGN GpiCreateRegion(HPS hps, LONG lCount, const RECTL* arclRectangles) {
    if (!pm::FindPS(hps) || lCount < 0 || (lCount > 0 && arclRectangles == nullptr))
        return NULLHANDLE;
    auto r = std::make_shared<pm::Region>();
    for (LONG i = 0; i < lCount; ++i)
        if (arclRectangles[i].xRight > arclRectangles[i].xLeft &&
            arclRectangles[i].yTop > arclRectangles[i].yBottom)
            r->rects.push_back(arclRectangles[i]);
    return regions.Add(r);
}

// GpiDestroyRegion: the handle dies.
BOOL GpiDestroyRegion(HPS hps, HRGN hrgn) {
    if (!pm::FindPS(hps))
        return FALSE;
    return regions.Remove(hrgn) ? TRUE : FALSE;
}

// WinQueryVisibleRegion: the whole client rectangle (window coordinates) while it is shown,
// empty while hidden or minimised; overlapping windows are not subtracted.
LONG WinQueryVisibleRegion(HWND hwnd, HRGN hrgn) {
    auto w = pm::FindWindow(hwnd);
    auto r = regions.Find(hrgn);
    if (!w || !r)
        return RGN_ERROR;
    RECTL rect;
    bool shown;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        rect = RECTL{0, 0, w->screenRect.xRight - w->screenRect.xLeft,
                     w->screenRect.yTop - w->screenRect.yBottom};
        shown = w->shown && rect.xRight > 0 && rect.yTop > 0;
    }
    std::lock_guard<std::mutex> lock(r->mutex);
    r->rects.clear();
    if (!shown)
        return RGN_NULL;
    r->rects.push_back(rect);
    return RGN_RECT;
}

// GpiQueryRegionRects: copies up to crc rectangles from ircStart (0 and 1 both mean the first)
// in the order ulDirection asks; crcReturned says how many. Without a rectangle array it gives
// the region's count; prclBound, when given, receives the bounding rectangle.
BOOL GpiQueryRegionRects(HPS hps, HRGN hrgn, PRECTL prclBound, PRGNRECT prgnrcControl,
                         PRECTL prclRect) {
    auto r = regions.Find(hrgn);
    if (!pm::FindPS(hps) || !r || prgnrcControl == nullptr)
        return FALSE;
    std::vector<RECTL> rects;
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        rects = r->rects;
    }
    if (prgnrcControl->ulDirection == RECTDIR_LFRT_TOPBOT)
        std::stable_sort(rects.begin(), rects.end(), [](const RECTL& a, const RECTL& b) {
            return a.yTop != b.yTop ? a.yTop > b.yTop : a.xLeft < b.xLeft;
        });
    else if (prgnrcControl->ulDirection == RECTDIR_LFRT_BOTTOP)
        std::stable_sort(rects.begin(), rects.end(), [](const RECTL& a, const RECTL& b) {
            return a.yBottom != b.yBottom ? a.yBottom < b.yBottom : a.xLeft < b.xLeft;
        });
    else
        return FALSE;
    if (prclBound) {
        *prclBound = RECTL{0, 0, 0, 0};
        for (size_t i = 0; i < rects.size(); ++i) {
            const RECTL& a = rects[i];
            if (i == 0) {
                *prclBound = a;
                continue;
            }
            prclBound->xLeft = std::min(prclBound->xLeft, a.xLeft);
            prclBound->yBottom = std::min(prclBound->yBottom, a.yBottom);
            prclBound->xRight = std::max(prclBound->xRight, a.xRight);
            prclBound->yTop = std::max(prclBound->yTop, a.yTop);
        }
    }
    if (prclRect == nullptr) {
        prgnrcControl->crcReturned = ULONG(rects.size());
        return TRUE;
    }
    size_t start = prgnrcControl->ircStart > 0 ? prgnrcControl->ircStart - 1 : 0;
    ULONG n = 0;
    for (size_t i = start; i < rects.size() && n < prgnrcControl->crc; ++i)
        prclRect[n++] = rects[i];
    prgnrcControl->crcReturned = n;
    return TRUE;
}
