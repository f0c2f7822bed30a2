#include "engine/deep/deep_view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The binary exponent of |v| (v = m * 2^e, 0.5 <= m < 1); very small for 0.
long Exponent(mpfr_srcptr v) {
    return mpfr_zero_p(v) ? -100000000L : static_cast<long>(mpfr_get_exp(v));
}

// The four edge coordinates' largest magnitude, at the view's own precision.
void LargestEdge(const DeepView& view, int32_t width, int32_t height, BigFloat* out) {
    const mpfr_prec_t bits = mpfr_get_prec(view.xRange.get()) + 64;
    BigFloat edge(bits);
    BigFloat side(bits);
    mpfr_set_prec(out->get(), bits);
    mpfr_abs(out->get(), view.xStart.get(), MPFR_RNDN);
    mpfr_add(edge.get(), view.xStart.get(), view.xRange.get(), MPFR_RNDN);
    mpfr_abs(edge.get(), edge.get(), MPFR_RNDN);
    mpfr_max(out->get(), out->get(), edge.get(), MPFR_RNDN);
    mpfr_abs(edge.get(), view.yStart.get(), MPFR_RNDN);
    mpfr_max(out->get(), out->get(), edge.get(), MPFR_RNDN);
    // y end: y start + height * xRange / width, as the rows count it.
    mpfr_mul_si(side.get(), view.xRange.get(), height, MPFR_RNDN);
    mpfr_div_si(side.get(), side.get(), width, MPFR_RNDN);
    mpfr_add(edge.get(), view.yStart.get(), side.get(), MPFR_RNDN);
    mpfr_abs(edge.get(), edge.get(), MPFR_RNDN);
    mpfr_max(out->get(), out->get(), edge.get(), MPFR_RNDN);
}

} // namespace

mpfr_prec_t DeepPrecision(const DeepView& view, int32_t width, int32_t height) {
    BigFloat largest;
    LargestEdge(view, width, height, &largest);
    BigFloat pitch(mpfr_get_prec(view.xRange.get()) + 8);
    mpfr_div_si(pitch.get(), view.xRange.get(), width, MPFR_RNDN);
    const long span = std::max(Exponent(largest.get()), 2L) - Exponent(pitch.get());
    // Guard bits: the pixel's offset from the reference and the reference orbit's growth.
    const long bits = std::max(128L, span + 64);
    return static_cast<mpfr_prec_t>((bits + 63) / 64 * 64);
}

bool ParseDeepNumber(const char* text, bool isRange, BigFloat* out, std::string* error,
                     mpfr_prec_t bits) {
    const size_t length = std::strlen(text);
    if (length == 0) {
        *error = "empty number";
        return false;
    }
    if (length > DEEP_TEXT_MAX) {
        *error = "number longer than " + std::to_string(DEEP_TEXT_MAX) + " characters";
        return false;
    }
    // Enough bits for every digit given: log2(10) < 3.33 bits a digit.
    if (bits == 0) {
        bits = static_cast<mpfr_prec_t>(length * 10 / 3 + 64);
    }
    mpfr_set_prec(out->get(), bits);
    char* end = nullptr;
    mpfr_strtofr(out->get(), text, &end, 10, MPFR_RNDN);
    if (end == text || *end != '\0') {
        *error = "not a number";
        return false;
    }
    if (!mpfr_number_p(out->get())) {
        *error = "not a finite number";
        return false;
    }
    if (isRange && mpfr_sgn(out->get()) != 0) {
        // The decimal exponent, floor(log10 |x|), from the binary one: within one of the truth,
        // which is all a bound needs.
        const double decimal = static_cast<double>(mpfr_get_exp(out->get())) * 0.30102999566398;
        if (decimal < static_cast<double>(DEEP_EXPONENT_MIN)) {
            *error = "x range below 1e" + std::to_string(DEEP_EXPONENT_MIN);
            return false;
        }
    }
    // Out of MPFR's own exponent range for a coordinate: far beyond any view.
    if (mpfr_get_exp(out->get()) > 100000 && mpfr_sgn(out->get()) != 0) {
        *error = "number too large";
        return false;
    }
    return true;
}

bool ParseDeepView(const char* xStart, const char* yStart, const char* xRange, int32_t width,
                   int32_t height, DeepView* out, std::string* error) {
    if (!ParseDeepNumber(xStart, false, &out->xStart, error) ||
        !ParseDeepNumber(yStart, false, &out->yStart, error) ||
        !ParseDeepNumber(xRange, true, &out->xRange, error)) {
        return false;
    }
    // Once more straight at the view's bits: rounding twice could land elsewhere.
    const mpfr_prec_t bits = DeepPrecision(*out, width, height);
    return ParseDeepNumber(xStart, false, &out->xStart, error, bits) &&
           ParseDeepNumber(yStart, false, &out->yStart, error, bits) &&
           ParseDeepNumber(xRange, true, &out->xRange, error, bits);
}

void RoundDeepView(DeepView* view, int32_t width, int32_t height) {
    const mpfr_prec_t bits = DeepPrecision(*view, width, height);
    mpfr_prec_round(view->xStart.get(), bits, MPFR_RNDN);
    mpfr_prec_round(view->yStart.get(), bits, MPFR_RNDN);
    mpfr_prec_round(view->xRange.get(), bits, MPFR_RNDN);
}

std::string DeepNumberText(const BigFloat& value) {
    if (mpfr_zero_p(value.get())) {
        return mpfr_signbit(value.get()) ? "-0" : "0";
    }
    // Digits enough to read back the same bits: 1 + ceil(bits * log10 2).
    const auto digits = static_cast<size_t>(
        1 + std::ceil(static_cast<double>(mpfr_get_prec(value.get())) * 0.30102999566398));
    mpfr_exp_t exponent = 0;
    char* text = mpfr_get_str(nullptr, &exponent, 10, digits, value.get(), MPFR_RNDN);
    std::string mantissa(text);
    mpfr_free_str(text);
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    while (mantissa.size() > 1 && mantissa.back() == '0') {
        mantissa.pop_back();
    }
    // 0.DDDD * 10^exponent as D.DDD e(exponent - 1).
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about "." + string at -O2.
    std::string out = sign;
    out.append(mantissa, 0, 1);
    if (mantissa.size() > 1) {
        out += '.';
        out.append(mantissa, 1);
    }
    if (exponent - 1 != 0) {
        out += 'e';
        out += std::to_string(static_cast<long>(exponent) - 1);
    }
    return out;
}

void DeepViewFromDoubles(DeepView* view, double xStart, double yStart, double xRange) {
    mpfr_set_prec(view->xStart.get(), 64);
    mpfr_set_prec(view->yStart.get(), 64);
    mpfr_set_prec(view->xRange.get(), 64);
    mpfr_set_d(view->xStart.get(), xStart, MPFR_RNDN);
    mpfr_set_d(view->yStart.get(), yStart, MPFR_RNDN);
    mpfr_set_d(view->xRange.get(), xRange, MPFR_RNDN);
}

void DeepViewToDoubles(const DeepView& view, double* xStart, double* yStart, double* xRange) {
    *xStart = mpfr_get_d(view.xStart.get(), MPFR_RNDN);
    *yStart = mpfr_get_d(view.yStart.get(), MPFR_RNDN);
    *xRange = mpfr_get_d(view.xRange.get(), MPFR_RNDN);
}

void OrbitStepWithSquares(BigFloat* x, BigFloat* y, const BigFloat& cx, const BigFloat& cy,
                          const BigFloat& xx, const BigFloat& yy, BigFloat* xy) {
    mpfr_mul(xy->get(), x->get(), y->get(), MPFR_RNDN);
    mpfr_sub(x->get(), xx.get(), yy.get(), MPFR_RNDN);
    mpfr_add(x->get(), x->get(), cx.get(), MPFR_RNDN);
    mpfr_mul_2ui(y->get(), xy->get(), 1, MPFR_RNDN);
    mpfr_add(y->get(), y->get(), cy.get(), MPFR_RNDN);
}

void OrbitStep(BigFloat* x, BigFloat* y, const BigFloat& cx, const BigFloat& cy, BigFloat* xx,
               BigFloat* yy, BigFloat* xy) {
    mpfr_sqr(xx->get(), x->get(), MPFR_RNDN);
    mpfr_sqr(yy->get(), y->get(), MPFR_RNDN);
    OrbitStepWithSquares(x, y, cx, cy, *xx, *yy, xy);
}

bool ViewIsDeep(const DeepView& view, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Only views the deep engine takes: doubles typed into the program can be anything, and an
    // x range of 0 would ask for unbounded precision. The exact engines render the rest.
    if (!mpfr_number_p(view.xStart.get()) || !mpfr_number_p(view.yStart.get()) ||
        !mpfr_number_p(view.xRange.get()) || mpfr_sgn(view.xRange.get()) <= 0 ||
        static_cast<double>(mpfr_get_exp(view.xRange.get())) * 0.30102999566398 <
            static_cast<double>(DEEP_EXPONENT_MIN)) {
        return false;
    }
    BigFloat largest;
    LargestEdge(view, width, height, &largest);
    // One ulp of the largest edge as a double: 2^(e - 53) for a normal double of exponent e,
    // the smallest subnormal 2^-1074 below that range.
    const long e = mpfr_zero_p(largest.get()) ? -2000 : Exponent(largest.get());
    const long ulpExponent = std::max(e - 53, -1074L);
    BigFloat pitch(mpfr_get_prec(view.xRange.get()) + 8);
    mpfr_div_si(pitch.get(), view.xRange.get(), width, MPFR_RNDN);
    mpfr_abs(pitch.get(), pitch.get(), MPFR_RNDN);
    BigFloat ulp(8);
    mpfr_set_ui_2exp(ulp.get(), 1, ulpExponent, MPFR_RNDN);
    return mpfr_less_p(pitch.get(), ulp.get()) != 0;
}
