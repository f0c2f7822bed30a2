// Test support: escape counts of the full orbit in high precision, pixel by pixel, as the
// reference the deep engine's counts are measured against.
#pragma once

#include "engine/deep/deep_view.h"

#include <cstdint>

// The count EscapeCount defines (1 .. limit + 1) for pixel (col, row) of the view, every step
// taken at `bits` of precision: the pixel at xStart + (col * xRange) / width plus i times
// yStart + (row * xRange) / width.
inline int32_t BruteEscapeCount(const DeepView& view, int32_t width, int32_t col, int32_t row,
                                int32_t limit, mpfr_prec_t bits) {
    if (limit <= 0) {
        return 1;
    }
    BigFloat cx(bits), cy(bits), x(bits), y(bits), xx(bits), yy(bits), xy(bits), norm(bits);
    mpfr_mul_si(cx.get(), view.xRange.get(), col, MPFR_RNDN);
    mpfr_div_si(cx.get(), cx.get(), width, MPFR_RNDN);
    mpfr_add(cx.get(), cx.get(), view.xStart.get(), MPFR_RNDN);
    mpfr_mul_si(cy.get(), view.xRange.get(), row, MPFR_RNDN);
    mpfr_div_si(cy.get(), cy.get(), width, MPFR_RNDN);
    mpfr_add(cy.get(), cy.get(), view.yStart.get(), MPFR_RNDN);
    // z_1 = c; then the test of z_k and the step to z_k+1 share the squares.
    mpfr_set(x.get(), cx.get(), MPFR_RNDN);
    mpfr_set(y.get(), cy.get(), MPFR_RNDN);
    for (int32_t k = 1; k <= limit; k++) {
        mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
        mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
        // In full precision: orbits that come near the escape circle decide there.
        mpfr_add(norm.get(), xx.get(), yy.get(), MPFR_RNDN);
        if (mpfr_cmp_ui(norm.get(), 4) >= 0) {
            return k;
        }
        OrbitStepWithSquares(&x, &y, cx, cy, xx, yy, &xy);
    }
    return limit + 1;
}
