#include "palette/palette.h"
#include "palette/palette_state.h"
#include "palette/random.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace {

using Palette = std::array<uint32_t, 256>;

Palette Current() {
    Palette p;
    std::copy(std::begin(paletteState.palette), std::end(paletteState.palette), p.begin());
    return p;
}

void FillPalette(uint32_t word) {
    std::fill(std::begin(paletteState.palette), std::end(paletteState.palette), word);
}

uint32_t Word(int r, int g, int b) {
    return 0x01000000u + r * 65536u + g * 256u + b;
}

int Distance2(uint32_t a, uint32_t b) {
    const int dr = int((a >> 16) & 0xff) - int((b >> 16) & 0xff);
    const int dg = int((a >> 8) & 0xff) - int((b >> 8) & 0xff);
    const int db = int(a & 0xff) - int(b & 0xff);
    return dr * dr + dg * dg + db * db;
}

TEST(GeneratePalette, StartUpPalette) {
    FillPalette(0);
    SeedRandom(4);
    GeneratePalette();
    const Palette p = Current();
    // Eight segments of 31: key colours 1..7 start the segments after them; the eighth is
    // never written.
    const uint32_t keys[] = {Word(102, 251, 127), Word(149, 66, 75),  Word(23, 103, 229),
                             Word(181, 147, 128), Word(243, 16, 122), Word(67, 15, 93),
                             Word(138, 199, 232)};
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(p[31 * (k + 1)], keys[k]) << "key " << k + 1;
    }
    EXPECT_EQ(p[0], 0x01000000u);
    EXPECT_EQ(p[1], 0x01030804u);
    EXPECT_EQ(p[2], 0x01061008u); // the colour of the set under 256 iterations
    EXPECT_EQ(p[31], 0x0166FB7Fu);
    EXPECT_EQ(p[247], 0x01EF4376u);
    for (int k = 248; k < 256; k++) {
        EXPECT_EQ(p[k], 0u) << k;
    }
    for (int k = 0; k < 248; k++) {
        ASSERT_EQ(p[k] >> 24, 1u) << k;
    }
    // Each key colour lies at least 20000 (squared) from the one before.
    EXPECT_GE(Distance2(keys[0], Word(0, 0, 0)), 20000);
    for (int k = 1; k < 7; k++) {
        EXPECT_GE(Distance2(keys[k], keys[k - 1]), 20000) << k;
    }
}

TEST(GeneratePalette, TruncatesTheExactSumNotARoundedOne) {
    // Seed 2: nine segments of 28, first key (33, 255, 114). At entry 14, 114 * 14 / 28 is
    // exactly 57, but the double step lies just below 114 / 28, so blue is 56.
    FillPalette(0xdeadbeef);
    SeedRandom(2);
    GeneratePalette();
    const Palette p = Current();
    EXPECT_EQ(p[14], 0x01107F38u);
    EXPECT_EQ(p[28], Word(33, 255, 114));
    // Entries from 9 * 28 on keep what they held.
    for (int k = 252; k < 256; k++) {
        EXPECT_EQ(p[k], 0xdeadbeefu) << k;
    }
    EXPECT_EQ(p[251] >> 24, 1u);
    // The same sum rounded to a double first would give 57.
    const double step = 114.0 / 28;
    EXPECT_EQ(static_cast<int>(step * 14), 57);
}

// What NewPalette must do after SeedRandom(seed), built from the two plain builds.
Palette Expected(uint32_t seed, bool interleaved) {
    SeedRandom(seed);
    NextRandom();
    if (!interleaved) {
        GeneratePalette();
        return Current();
    }
    const Palette before = Current();
    GeneratePalette();
    const Palette first = Current();
    GeneratePalette();
    const Palette second = Current();
    Palette p = before;
    for (int k = 0; k < 255; k++) {
        p[k] = (k % 2 == 0) ? first[k] : second[k];
    }
    return p;
}

TEST(NewPalette, RemainderFiveIsSingleSixIsInterleaved) {
    // The first draws after seeds 5 and 6 leave 5 and 6 by 10.
    SeedRandom(5);
    ASSERT_EQ(NextRandom() % 10, 5);
    SeedRandom(6);
    ASSERT_EQ(NextRandom() % 10, 6);
    const struct {
        int32_t seed;
        bool interleaved;
    } cases[] = {{5, false}, {6, true}, {36, false}, {19, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        FillPalette(0x01abcdef);
        const Palette want = Expected(static_cast<uint32_t>(c.seed), c.interleaved);
        FillPalette(0x01abcdef);
        SeedColors(c.seed);
        EXPECT_EQ(Current(), want);
        EXPECT_EQ(paletteState.palette[0], 0x01000000u);
        EXPECT_EQ(paletteState.palette[255], 0x01abcdefu);
    }
}

TEST(InterleavePalette, AlternatesTwoGradients) {
    FillPalette(0);
    SeedRandom(6);
    NextRandom();
    InterleavePalette();
    const Palette p = Current();
    SeedRandom(6);
    NextRandom();
    FillPalette(0);
    GeneratePalette();
    const Palette first = Current();
    GeneratePalette();
    const Palette second = Current();
    for (int k = 0; k < 255; k++) {
        ASSERT_EQ(p[k], k % 2 == 0 ? first[k] : second[k]) << k;
    }
    EXPECT_EQ(p[0], 0x01000000u);
    EXPECT_EQ(p[255], 0u);
    EXPECT_NE(first, second);
}

TEST(SeedColors, EntryZeroBlackAndEntry255NeverWritten) {
    FillPalette(0);
    for (int32_t seed = -20; seed < 200; seed++) {
        SeedColors(seed);
        ASSERT_EQ(paletteState.palette[0], 0x01000000u) << seed;
        ASSERT_EQ(paletteState.palette[255], 0u) << seed;
    }
}

} // namespace
