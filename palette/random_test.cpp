#include "palette/random.h"
#include "testing/core/watchdog.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<int32_t> Draws(int n) {
    std::vector<int32_t> out;
    for (int i = 0; i < n; i++) {
        out.push_back(NextRandom());
    }
    return out;
}

TEST(NextRandom, SequencesAfterSeeding) {
    const struct {
        uint32_t seed;
        std::vector<int32_t> draws;
    } cases[] = {
        {1, {16838, 5758, 10113, 17515, 31051}},
        {4, {1817, 24166, 10491, 3711, 15407}},
        {0, {0, 21468, 9988, 22117, 3498}},
    };
    for (const auto& c : cases) {
        SeedRandom(c.seed);
        EXPECT_EQ(Draws(5), c.draws) << "seed " << c.seed;
    }
}

TEST(NextRandom, NegativeSeedIsTakenModulo2To32) {
    SeedRandom(static_cast<uint32_t>(-7));
    const std::vector<int32_t> negative = Draws(20);
    SeedRandom(0xfffffff9u);
    EXPECT_EQ(Draws(20), negative);
    for (int32_t r : negative) {
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 32767);
    }
}

TEST(NextRandom, EachThreadStartsAsIfSeededWith1) {
    vortexa::testing::Watchdog watchdog("the unseeded drawing thread");
    SeedRandom(4); // this thread's state must not leak into the new one
    std::vector<int32_t> unseeded;
    std::thread drawer([&unseeded] { unseeded = Draws(5); });
    drawer.join();
    EXPECT_EQ(unseeded, (std::vector<int32_t>{16838, 5758, 10113, 17515, 31051}));
    // And this thread's sequence went on undisturbed.
    EXPECT_EQ(NextRandom(), 1817);
}

} // namespace
