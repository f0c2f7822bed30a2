// An 8-bit indexed PNG in memory, as Vortexa's images are shown: a byte per pixel, all 256
// palette entries in order, the record's texts. The caller writes the bytes to its file.
#pragma once

#include "png/deflate_pieces.h"

#include <cstdint>
#include <string>
#include <vector>

// A text chunk's keyword (1 to 79 printable ASCII characters) and its value in UTF-8 (no zero
// bytes): tEXt when the value is ASCII, iTXt otherwise.
struct PngText {
    std::string key;
    std::string value;
};

// The row filter before deflate (the PNG filter types; adaptive picks one per row).
enum class PngFilter { None, Sub, Up, Average, Paeth, Adaptive };

// The defaults were measured on the start-up view and the seven demo views at 2048x2048: rows
// filtered against the row above and deflated as runs give files 0.77 to 0.98 of the size of
// zlib level 6 without filters, for a third of its time (png/README.md).
struct PngEncoding {
    PngFilter filter = PngFilter::Up;
    DeflateSettings deflate = {6, true};
    unsigned threads = 0; // 0: one per core
};

// The PNG of width x height bytes (each 1..2^31-1), image row 0 at the bottom of the picture
// (the program's rows run up the imaginary axis). palette[k] is 0x??RRGGBB: the top byte holds
// the palette's options, not alpha, and is not written. The texts come before the image data,
// in the order given. Throws std::bad_alloc when memory runs out, std::invalid_argument for a
// size or keyword that PNG cannot hold.
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* image, int32_t width, int32_t height,
                                      const uint32_t* palette, const std::vector<PngText>& texts,
                                      PngEncoding encoding = {});

// The filtered scanlines that EncodeIndexedPng deflates: per picture row, its filter type and
// width bytes. For tests and for measuring the filters.
std::vector<uint8_t> FilterIndexedRows(const uint8_t* image, int32_t width, int32_t height,
                                       PngFilter filter);
