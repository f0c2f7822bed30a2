// A view held in high precision: the three values of the view of record at as many bits as its
// pixel pitch needs, for views the double engines cannot resolve.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <string>

// An MPFR number that frees itself; copies take the source's precision.
class BigFloat {
  public:
    explicit BigFloat(mpfr_prec_t bits = 64) {
        mpfr_init2(value_, bits);
        mpfr_set_zero(value_, 1);
    }
    BigFloat(const BigFloat& other) {
        mpfr_init2(value_, mpfr_get_prec(other.value_));
        mpfr_set(value_, other.value_, MPFR_RNDN);
    }
    BigFloat& operator=(const BigFloat& other) {
        if (this != &other) {
            mpfr_set_prec(value_, mpfr_get_prec(other.value_));
            mpfr_set(value_, other.value_, MPFR_RNDN);
        }
        return *this;
    }
    ~BigFloat() { mpfr_clear(value_); }
    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

  private:
    mpfr_t value_;
};

// Longest view text accepted, in characters: far below what one argument may hold, and enough
// for x ranges down to 1e-10000 with every digit kept.
constexpr size_t DEEP_TEXT_MAX = 12000;
// Smallest x range accepted: its decimal exponent. Orbit tables stay small and every exponent
// fits a FloatExp with room to spare.
constexpr long DEEP_EXPONENT_MIN = -10000;

struct DeepView {
    BigFloat xStart;
    BigFloat yStart;
    BigFloat xRange;
};

// Bits that a view of this pitch needs for its coordinates: the pitch's binary exponent below
// the largest coordinate's, plus guard bits, in whole 64-bit words; at least 128. A view of
// record holds its three values at exactly these bits, so that its texts read back the same.
mpfr_prec_t DeepPrecision(const DeepView& view, int32_t width, int32_t height);

// Reads a decimal number text at `bits` (0: enough for every digit given). False for a text
// that is empty, too long, not a number in full, not finite, or beyond the bounds above (for an
// x range); *error then says why in a few words.
bool ParseDeepNumber(const char* text, bool isRange, BigFloat* out, std::string* error,
                     mpfr_prec_t bits = 0);

// Reads the three texts of a view for an image of this size and rounds them, each once and
// straight from its text, to the view's DeepPrecision: a view written with DeepNumberText
// reads back as exactly the same bits.
bool ParseDeepView(const char* xStart, const char* yStart, const char* xRange, int32_t width,
                   int32_t height, DeepView* out, std::string* error);

// Rounds the view's values to its DeepPrecision for this size (after a zoom computed them).
void RoundDeepView(DeepView* view, int32_t width, int32_t height);

// A decimal text with digits enough that reading it at the value's precision gives the value.
std::string DeepNumberText(const BigFloat& value);

// Sets the view from doubles, exactly.
void DeepViewFromDoubles(DeepView* view, double xStart, double yStart, double xRange);

// The nearest doubles of the view (0 where the value is below double range).
void DeepViewToDoubles(const DeepView& view, double* xStart, double* yStart, double* xRange);

// One step z <- z^2 + c in high precision, z = x + iy, at each number's own precision: with
// the squares of z already in xx and yy (xy is scratch), or squaring z first.
void OrbitStepWithSquares(BigFloat* x, BigFloat* y, const BigFloat& cx, const BigFloat& cy,
                          const BigFloat& xx, const BigFloat& yy, BigFloat* xy);
void OrbitStep(BigFloat* x, BigFloat* y, const BigFloat& cx, const BigFloat& cy, BigFloat* xx,
               BigFloat* yy, BigFloat* xy);

// A view is deep when its pitch xRange / width is below one ulp (as a double) of the largest
// magnitude among its edge coordinates (x start and end, y start and end): the double engines
// could not give its pixels coordinates of their own. A view the deep engine cannot take (a
// value not finite, an x range of 0 or below, or below 1e-10000) is not deep.
bool ViewIsDeep(const DeepView& view, int32_t width, int32_t height);
