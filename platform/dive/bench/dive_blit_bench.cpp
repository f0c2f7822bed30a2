// Blit cost: a large image into a full-HD client, shrinking and enlarging, one visible
// rectangle and the 50 that a fragmented visible region gives.
#include "platform/dive/dive.h"
#include "platform/dive/dive_target.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds the image, palette, buffer, blitter record and memory surface before the timed loop, so
// an iteration costs one DiveBlitImage and none of the setup.
void BlitIntoClient(benchmark::State& state) {
    const ULONG side = ULONG(state.range(0));
    const LONG rectCount = LONG(state.range(1));
    const LONG clientW = 1920;
    const LONG clientH = 1080;

    HDIVE dive = 0;
    DiveOpen(&dive, FALSE, nullptr);
    std::vector<BYTE> image(size_t(side) * side);
    for (size_t i = 0; i < image.size(); ++i) {
        // Takes bits 24 to 31 of the product, so neighbouring pixels get scattered palette
        // indexes: i = 1 gives 158, i = 2 gives 60.
        image[i] = BYTE(i * 2654435761u >> 24);
    }
    std::vector<ULONG> palette(256);
    for (ULONG i = 0; i < 256; ++i) {
        palette[i] = 0x01000000u | i << 16 | (255 - i) << 8 | i / 2;
    }
    DiveSetSourcePalette(dive, 0, 256, reinterpret_cast<PBYTE>(palette.data()));
    ULONG buffer = 0;
    DiveAllocImageBuffer(dive, &buffer, FOURCC_LUT8, side, side, side, image.data());

    // Horizontal bands, as a region split by an overlapping window comes back.
    std::vector<RECTL> rects;
    // Each band starts where the one before it ends and the last ends at clientH: with 50 bands
    // the edges are 0, 21, 43 and so on to 1080.
    for (LONG i = 0; i < rectCount; ++i) {
        rects.push_back(RECTL{0, clientH * i / rectCount, clientW, clientH * (i + 1) / rectCount});
    }
    SETUP_BLITTER setup{};
    setup.ulStructLen = 68;
    setup.fInvert = 1;
    setup.fccSrcColorFormat = FOURCC_LUT8;
    setup.ulSrcWidth = side;
    setup.ulSrcHeight = side;
    setup.ulDstWidth = ULONG(clientW);
    setup.ulDstHeight = ULONG(clientH);
    setup.ulNumDstRects = ULONG(rects.size());
    setup.pVisDstRects = rects.data();
    DiveSetupBlitter(dive, &setup);

    std::vector<uint32_t> surface(size_t(clientW) * clientH);
    const DIVE_TARGET target{surface.data(), clientW, clientH, clientW};
    DiveSetMemoryTarget(&target);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN));
        benchmark::ClobberMemory();
    }
    // Counts destination pixels, 2,073,600 per blit, so the rates for the 2048 and 640 sources
    // compare directly.
    state.SetItemsProcessed(state.iterations() * clientW * clientH);
    // The target points into locals of this function, so it is withdrawn before they go out of
    // scope.
    DiveSetMemoryTarget(nullptr);
    DiveFreeImageBuffer(dive, buffer);
    DiveClose(dive);
}

BENCHMARK(BlitIntoClient)
    ->ArgNames({"side", "rects"})
    ->Args({2048, 1})
    ->Args({2048, 50})
    ->Args({640, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
