#include "display/zoom_view.h"

#include "display/display_state.h"
#include "display/shown_image.h"
#include "engine/deep/deep_state.h"
#include "engine/deep/deep_view.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "engine/view.h"

#include <algorithm>
#include <mutex>

namespace {

struct ZoomFrame {
    double clientWidth;
    double clientHeight;
    double imageWidth;
    double imageHeight;
};

// The same three formulas in MPFR, with bits to spare over the current view's: a box of one
// pel on a client of 32767 narrows the range by 15 bits.
void DeepNextView(const DeepView& now, double x1, double y1, double width, const ZoomFrame& f,
                  DeepView* next) {
    const mpfr_prec_t bits =
        std::max({mpfr_get_prec(now.xStart.get()), mpfr_get_prec(now.yStart.get()),
                  mpfr_get_prec(now.xRange.get())}) +
        128;
    BigFloat step(bits);
    mpfr_set_prec(next->xStart.get(), bits);
    mpfr_set_prec(next->yStart.get(), bits);
    mpfr_set_prec(next->xRange.get(), bits);
    mpfr_div_d(step.get(), now.xRange.get(), f.clientWidth, MPFR_RNDN);
    mpfr_mul_d(step.get(), step.get(), x1, MPFR_RNDN);
    mpfr_add(next->xStart.get(), now.xStart.get(), step.get(), MPFR_RNDN);
    mpfr_set_d(step.get(), f.imageHeight, MPFR_RNDN);
    mpfr_div_d(step.get(), step.get(), f.imageWidth, MPFR_RNDN);
    mpfr_mul(step.get(), step.get(), now.xRange.get(), MPFR_RNDN);
    mpfr_div_d(step.get(), step.get(), f.clientHeight, MPFR_RNDN);
    mpfr_mul_d(step.get(), step.get(), y1, MPFR_RNDN);
    mpfr_add(next->yStart.get(), now.yStart.get(), step.get(), MPFR_RNDN);
    mpfr_mul_d(next->xRange.get(), now.xRange.get(), width, MPFR_RNDN);
    mpfr_div_d(next->xRange.get(), next->xRange.get(), f.clientWidth, MPFR_RNDN);
}

bool BelowDeepBound(const BigFloat& xRange) {
    if (mpfr_sgn(xRange.get()) == 0) {
        return false;
    }
    // The decimal exponent from the binary one, as the view texts are bounded.
    const double decimal = static_cast<double>(mpfr_get_exp(xRange.get())) * 0.30102999566398;
    return decimal < static_cast<double>(DEEP_EXPONENT_MIN);
}

} // namespace

bool ZoomViewToBox(double x1, double y1, double width, double maxRange) {
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    ShownImageSize(&shownWidth, &shownHeight);
    if (displayState.clientWidth <= 0 || displayState.clientHeight <= 0 || shownWidth <= 0)
        return false;
    const ZoomFrame f = {double(displayState.clientWidth), double(displayState.clientHeight),
                         double(shownWidth), double(shownHeight)};
    // The size the next render has; only the main thread writes it.
    const int32_t renderWidth = renderState.imageWidth;
    const int32_t renderHeight = renderState.imageHeight;

    DeepView now;
    ViewParams doubles;
    if (!HeldDeepView(&now, &doubles))
        DeepViewFromDoubles(&now, doubles.xStart, doubles.yStart, doubles.xRange);
    DeepView next;
    DeepNextView(now, x1, y1, width, f, &next);
    if (ViewIsDeep(now, shownWidth, shownHeight) || ViewIsDeep(next, renderWidth, renderHeight)) {
        if (BelowDeepBound(next.xRange)) {
            PrintDiag("Zoom refused: x range below 1e%ld\n", DEEP_EXPONENT_MIN);
            return false;
        }
        if (mpfr_cmp_d(next.xRange.get(), maxRange) > 0)
            return false;
        RoundDeepView(&next, renderWidth, renderHeight);
        ViewParams nearest;
        DeepViewToDoubles(next, &nearest.xStart, &nearest.yStart, &nearest.xRange);
        ChangeDeepView(next, nearest);
        return true;
    }

    std::lock_guard<std::mutex> lock(renderState.viewLock);
    const double xStart = renderState.xStart;
    const double yStart = renderState.yStart;
    const double xRange = renderState.xRange;
    const ViewParams view = {xStart + x1 * (xRange / f.clientWidth),
                             yStart +
                                 y1 * (((f.imageHeight / f.imageWidth) * xRange) / f.clientHeight),
                             (width * xRange) / f.clientWidth};
    if (view.xRange > maxRange)
        return false;
    ChangeViewLocked({.view = view});
    return true;
}
