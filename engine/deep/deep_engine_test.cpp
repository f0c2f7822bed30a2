// The deep evaluator against full high-precision orbits, and the rule that tells deep views.
#include "engine/deep/deep_reference.h"
#include "engine/deep/deep_view.h"
#include "testing/core/deep_brute_force.h"
#include "testing/core/deep_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace vortexa::testing;

namespace {

DeepView ViewFromText(const char* x, const char* y, const char* range) {
    DeepView view;
    std::string error;
    EXPECT_TRUE(ParseDeepNumber(x, false, &view.xStart, &error)) << error;
    EXPECT_TRUE(ParseDeepNumber(y, false, &view.yStart, &error)) << error;
    EXPECT_TRUE(ParseDeepNumber(range, true, &view.xRange, &error)) << error;
    return view;
}

// Share of pixels whose deep count equals the full orbit's.
double AgreeingShare(const DeepView& view, int32_t width, int32_t height, int32_t limit) {
    DeepReference ref;
    EXPECT_TRUE(BuildDeepReference(view, width, height, limit, nullptr, &ref));
    const mpfr_prec_t bits = DeepPrecision(view, width, height) + 32;
    int agree = 0;
    for (int32_t row = 0; row < height; row++) {
        for (int32_t col = 0; col < width; col++) {
            agree += DeepEscapeCount(ref, col, row) ==
                     BruteEscapeCount(view, width, col, row, limit, bits);
        }
    }
    return static_cast<double>(agree) / (width * height);
}

TEST(DeepView, TheRuleTellsDeepViewsByThePitchAgainstTheEdgesUlp) {
    struct Case {
        const char* x;
        const char* y;
        const char* range;
        int32_t width;
        bool deep;
    } cases[] = {
        {"-2.1", "-1.55", "3.1", 640, false},
        // At 1 the ulp is 2^-52 (2.2e-16): a pitch of 1e-16 is below it, 1e-15 is not.
        {"0.5", "0.5", "6.4e-14", 640, true},
        {"0.5", "0.5", "6.4e-13", 640, false},
        // Near 0 doubles resolve far smaller pitches.
        {"1e-200", "1e-200", "1e-200", 640, false},
        {"0", "0", "1e-321", 640, true},
        {"-0.75", "0.1", "1e-1000", 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.y + " " + c.range);
        EXPECT_EQ(ViewIsDeep(ViewFromText(c.x, c.y, c.range), c.width, c.width), c.deep);
    }
}

// Doubles typed into the program can be anything; the views the deep engine cannot take stay
// with the exact engines (an x range of 0 would ask for unbounded precision).
TEST(DeepView, ViewsTheDeepEngineCannotTakeAreNotDeep) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double x, y, range;
    } cases[] = {
        {"x range 0", -0.75, 0.1, 0.0},
        {"x range -0", -0.75, 0.1, -0.0},
        {"a negative x range", -0.75, 0.1, -1e-20},
        {"x start not a number", nan, 0.1, 1e-20},
        {"y start infinite", -0.75, -inf, 1e-20},
        {"x range infinite", -0.75, 0.1, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeepView view;
        DeepViewFromDoubles(&view, c.x, c.y, c.range);
        EXPECT_FALSE(ViewIsDeep(view, 640, 640));
    }
    DeepView below;
    std::string error;
    ASSERT_TRUE(ParseDeepNumber("1e-9999", true, &below.xRange, &error)) << error;
    mpfr_div_ui(below.xRange.get(), below.xRange.get(), 100, MPFR_RNDN);
    EXPECT_FALSE(ViewIsDeep(below, 640, 640));
}

TEST(DeepView, ViewTextsReadBackAsTheSameBitsAndBadTextsAreRefused) {
    const std::string x = "-1.7400623825793399052208441670658216717592738900909854129727492910758";
    DeepView view;
    std::string error;
    ASSERT_TRUE(ParseDeepView(x.c_str(), "0.0281753397792110489924115211443195096875390767",
                              "1.5e-60", 640, 480, &view, &error))
        << error;
    DeepView back;
    ASSERT_TRUE(ParseDeepView(DeepNumberText(view.xStart).c_str(),
                              DeepNumberText(view.yStart).c_str(),
                              DeepNumberText(view.xRange).c_str(), 640, 480, &back, &error))
        << error;
    EXPECT_EQ(mpfr_get_prec(back.xStart.get()), mpfr_get_prec(view.xStart.get()));
    EXPECT_TRUE(mpfr_equal_p(back.xStart.get(), view.xStart.get())) << DeepNumberText(view.xStart);
    EXPECT_TRUE(mpfr_equal_p(back.yStart.get(), view.yStart.get()));
    EXPECT_TRUE(mpfr_equal_p(back.xRange.get(), view.xRange.get()));
    BigFloat value;
    for (const char* bad : {"", "1e", "0x", "nan", "inf", "1,5", "2 "}) {
        EXPECT_FALSE(ParseDeepNumber(bad, false, &value, &error)) << bad;
    }
    EXPECT_FALSE(ParseDeepNumber("1e-20000", true, &value, &error));
    EXPECT_FALSE(
        ParseDeepNumber(std::string(DEEP_TEXT_MAX + 1, '1').c_str(), false, &value, &error));
    EXPECT_TRUE(ParseDeepNumber("1e-9000", true, &value, &error)) << error;
}

// Near c = i, a point whose orbit lands on a repelling cycle, the set has structure at every
// depth; small views are checked against the full orbit live.
TEST(DeepEngine, CountsMatchTheFullOrbitNearI) {
    struct Case {
        const char* range;
        int32_t limit;
    } cases[] = {{"1e-20", 500}, {"1e-60", 2000}, {"1e-300", 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        BigFloat range;
        std::string error;
        ASSERT_TRUE(ParseDeepNumber(c.range, true, &range, &error));
        // Centred a little off i, so that the view is not symmetric about the point.
        DeepView view = ViewFromText("0", "1", c.range);
        mpfr_mul_d(view.xStart.get(), range.get(), -0.37, MPFR_RNDN);
        BigFloat offset(mpfr_get_prec(range.get()) + 64);
        mpfr_mul_d(offset.get(), range.get(), -0.61, MPFR_RNDN);
        mpfr_set_prec(view.yStart.get(), mpfr_get_prec(range.get()) + 64);
        mpfr_set_ui(view.yStart.get(), 1, MPFR_RNDN);
        mpfr_add(view.yStart.get(), view.yStart.get(), offset.get(), MPFR_RNDN);
        EXPECT_GE(AgreeingShare(view, 12, 12, c.limit), 0.99);
    }
}

// Views too slow to count live: near i down to 1e-1000, the real axis (mirrored views) to
// 1e-300, a minibrot of period 16014 at 1e-29; limits 500 to 30000.
TEST(DeepEngine, CountsMatchStoredFullOrbitsAtEveryDepth) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VORTEXA_DEEP_FIXTURES)) {
        const DeepFixture f = ReadDeepFixture(entry.path());
        SCOPED_TRACE(f.name);
        ASSERT_EQ(f.counts.size(), static_cast<size_t>(f.size) * f.size);
        DeepView view;
        std::string error;
        ASSERT_TRUE(ParseDeepView(f.xStart.c_str(), f.yStart.c_str(), f.xRange.c_str(), f.size,
                                  f.size, &view, &error))
            << error;
        ASSERT_TRUE(ViewIsDeep(view, f.size, f.size));
        DeepReference ref;
        ASSERT_TRUE(BuildDeepReference(view, f.size, f.size, f.limit, nullptr, &ref));
        int agree = 0;
        for (int32_t i = 0; i < f.size * f.size; i++) {
            agree += DeepEscapeCount(ref, i % f.size, i / f.size) == f.counts[i];
        }
        EXPECT_GE(agree, f.size * f.size * 99 / 100) << agree << " of " << f.size * f.size;
        seen++;
    }
    EXPECT_GE(seen, 7) << "fixtures missing from " << VORTEXA_DEEP_FIXTURES;
}

} // namespace
