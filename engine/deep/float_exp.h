// A double with an exponent of its own: the deltas of a view far below double range (pitches of
// 1e-1000 and less) keep a double's 53 bits of precision at any magnitude.
#pragma once

#include <cmath>
#include <cstdint>

struct FloatExp {
    double m;  // 0, or with 0.5 <= |m| < 1
    int64_t e; // value = m * 2^e
};

// Exponents below this are 0: far smaller than anything a view of 2^-100000 needs.
constexpr int64_t FLOAT_EXP_ZERO = INT64_MIN / 4;

inline FloatExp FxNormal(double m, int64_t e) {
    if (m == 0.0 || !std::isfinite(m)) {
        return {m == 0.0 ? 0.0 : m, m == 0.0 ? FLOAT_EXP_ZERO : e};
    }
    int shift = 0;
    const double n = std::frexp(m, &shift);
    return {n, e + shift};
}

inline FloatExp FxFromDouble(double d) {
    return FxNormal(d, 0);
}

// The nearest double: 0 below double range, infinity above it.
inline double FxToDouble(FloatExp x) {
    if (x.m == 0.0 || x.e < -1100) {
        return 0.0 * x.m;
    }
    if (x.e > 1100) {
        return x.m * HUGE_VAL;
    }
    return std::ldexp(x.m, static_cast<int>(x.e));
}

inline FloatExp FxMul(FloatExp a, FloatExp b) {
    return FxNormal(a.m * b.m, a.e + b.e);
}

inline FloatExp FxAdd(FloatExp a, FloatExp b) {
    if (a.m == 0.0) {
        return b;
    }
    if (b.m == 0.0) {
        return a;
    }
    if (a.e < b.e) {
        const FloatExp t = a;
        a = b;
        b = t;
    }
    const int64_t d = a.e - b.e;
    if (d > 60) {
        return a; // b is below a's last bit
    }
    return FxNormal(a.m + std::ldexp(b.m, static_cast<int>(-d)), a.e);
}

inline FloatExp FxNeg(FloatExp a) {
    return {-a.m, a.e};
}

inline FloatExp FxSub(FloatExp a, FloatExp b) {
    return FxAdd(a, FxNeg(b));
}

inline FloatExp FxScale(FloatExp a, int64_t exponent) {
    return a.m == 0.0 ? a : FloatExp{a.m, a.e + exponent};
}

// |a| < |b|.
inline bool FxLess(FloatExp a, FloatExp b) {
    // Both magnitudes, compared as m * 2^e with |m| in [0.5, 1).
    const double am = std::fabs(a.m);
    const double bm = std::fabs(b.m);
    if (am == 0.0 || bm == 0.0) {
        return am == 0.0 && bm != 0.0;
    }
    return a.e != b.e ? a.e < b.e : am < bm;
}

struct ComplexExp {
    FloatExp re;
    FloatExp im;
};

inline ComplexExp CxMul(ComplexExp a, ComplexExp b) {
    return {FxSub(FxMul(a.re, b.re), FxMul(a.im, b.im)),
            FxAdd(FxMul(a.re, b.im), FxMul(a.im, b.re))};
}

inline ComplexExp CxAdd(ComplexExp a, ComplexExp b) {
    return {FxAdd(a.re, b.re), FxAdd(a.im, b.im)};
}

// |a|^2 as a FloatExp.
inline FloatExp CxNorm(ComplexExp a) {
    return FxAdd(FxMul(a.re, a.re), FxMul(a.im, a.im));
}

// |a|, to a few bits: the largest component times up to sqrt 2, enough for validity radii.
inline FloatExp CxMagnitude(ComplexExp a) {
    const FloatExp n = CxNorm(a);
    if (n.m == 0.0) {
        return n;
    }
    // sqrt(m * 2^e) with e made even.
    const int64_t odd = n.e & 1;
    return FxNormal(std::sqrt(std::ldexp(n.m, static_cast<int>(odd))), (n.e - odd) / 2);
}
