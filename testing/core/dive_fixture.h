// Test support for the video tests: an open instance with a known palette, images written as
// letters (row 0 first) and memory surfaces read back as letters (top row first).
#pragma once

#include "platform/dive/dive.h"
#include "platform/dive/dive_target.h"
#include "testing/core/watchdog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vortexa::testing {

using Letters = std::vector<std::string>;

constexpr uint32_t kUntouched = 0x12345678; // never a palette colour: alpha is not 0xff

// A surface of 0xffRRGGBB words with two words of padding after each row.
struct Surface {
    LONG width;
    LONG height;
    LONG stride;
    std::vector<uint32_t> pixels;

    Surface(LONG w, LONG h)
        : width(w), height(h), stride(w + 2), pixels(size_t(h) * (w + 2), kUntouched) {}
    DIVE_TARGET Target() { return DIVE_TARGET{pixels.data(), width, height, stride}; }
};

class DiveFixture : public ::testing::Test {
  protected:
    Watchdog watchdog{"video test"};
    HDIVE dive = 0;
    ULONG paletteWords[256];

    void SetUp() override {
        DiveSetTargetProvider(nullptr);
        DiveSetMemoryTarget(nullptr);
        ASSERT_EQ(DiveOpen(&dive, FALSE, nullptr), DIVE_SUCCESS);
        // Red = index keeps the colours distinct; green and blue differ so that a swapped
        // byte order shows.
        for (int i = 0; i < 256; ++i) {
            paletteWords[i] =
                0x01000000u | ULONG(i) << 16 | ULONG(255 - i) << 8 | ULONG(i * 7 & 0xff);
        }
        ASSERT_EQ(DiveSetSourcePalette(dive, 0, 256, reinterpret_cast<PBYTE>(paletteWords)),
                  DIVE_SUCCESS);
    }

    void TearDown() override {
        DiveSetTargetProvider(nullptr);
        DiveSetMemoryTarget(nullptr);
        if (dive != 0) {
            DiveClose(dive);
        }
    }

    uint32_t Colour(BYTE index) const { return 0xff000000u | (paletteWords[index] & 0x00ffffffu); }

    // Wraps the letters in a buffer whose lines carry three padding bytes ('~') that a blit
    // must never show. The memory is allocated to the exact size, so AddressSanitizer catches
    // reads past it.
    ULONG AllocImage(const Letters& image) {
        const ULONG width = ULONG(image[0].size());
        const ULONG height = ULONG(image.size());
        const ULONG line = width + 3;
        auto memory = std::make_unique<BYTE[]>(size_t(line) * height);
        for (ULONG y = 0; y < height; ++y) {
            for (ULONG x = 0; x < line; ++x) {
                memory[y * line + x] = x < width ? BYTE(image[y][x]) : BYTE('~');
            }
        }
        ULONG number = 0;
        EXPECT_EQ(
            DiveAllocImageBuffer(dive, &number, FOURCC_LUT8, width, height, line, memory.get()),
            DIVE_SUCCESS);
        images.push_back(std::move(memory));
        return number;
    }

    static SETUP_BLITTER Record(ULONG srcW, ULONG srcH, ULONG dstW, ULONG dstH, bool invert,
                                std::vector<RECTL>& rects) {
        SETUP_BLITTER s{};
        s.ulStructLen = 68;
        s.fInvert = invert ? 1 : 0;
        s.fccSrcColorFormat = FOURCC_LUT8;
        s.ulSrcWidth = srcW;
        s.ulSrcHeight = srcH;
        s.ulDitherType = 1;
        s.fccDstColorFormat = FOURCC_SCRN;
        s.ulDstWidth = dstW;
        s.ulDstHeight = dstH;
        s.ulNumDstRects = ULONG(rects.size());
        s.pVisDstRects = rects.data();
        return s;
    }

    // Top row first; '.' for an untouched pixel, '?' for a colour no letter has, and a last
    // row "padding written" when a word after a row's end changed.
    Letters Read(const Surface& surface) const {
        Letters rows;
        bool padding = false;
        for (LONG y = 0; y < surface.height; ++y) {
            std::string row;
            for (LONG x = 0; x < surface.stride; ++x) {
                const uint32_t pixel = surface.pixels[size_t(y) * surface.stride + x];
                if (x >= surface.width) {
                    padding = padding || pixel != kUntouched;
                    continue;
                }
                char letter = pixel == kUntouched ? '.' : '?';
                for (int c = 0; c < 256 && letter == '?'; ++c) {
                    if (Colour(BYTE(c)) == pixel) {
                        letter = char(c);
                    }
                }
                row += letter;
            }
            rows.push_back(row);
        }
        if (padding) {
            rows.push_back("padding written");
        }
        return rows;
    }

  private:
    std::vector<std::unique_ptr<BYTE[]>> images;
};

} // namespace vortexa::testing
