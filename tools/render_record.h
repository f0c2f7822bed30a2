// What a PNG of vortexa-render records about its image, so that --from can render it again:
// the view, the iteration limit, the size and the colour seed, as PNG text chunks.
#pragma once

#include "png/png_write.h"

#include <QString>
#include <cstdint>
#include <vector>

// The text keys. The view is "XSTART,YSTART,XRANGE" with 17 significant digits ("%.17g"),
// the same form --view takes, so each double reads back to the very same value.
inline constexpr const char* kViewKey = "Vortexa-View";
inline constexpr const char* kIterationsKey = "Vortexa-Iterations";
inline constexpr const char* kSizeKey = "Vortexa-Size";
// The number given to --seed, or "startup" for the palette the program starts with.
inline constexpr const char* kSeedKey = "Vortexa-Seed";
inline constexpr const char* kStartupSeed = "startup";
// For a view below double precision, beside the doubles of kViewKey: its three numbers with
// every digit of the render's own values, "XSTART,YSTART,XRANGE".
inline constexpr const char* kDeepViewKey = "Vortexa-Deep-View";

struct RenderRecord {
    double xStart = 0;
    double yStart = 0;
    double xRange = 0;
    int32_t maxIter = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool haveSeed = false; // false: the start-up palette
    int32_t seed = 0;
    QString deepView; // empty: the doubles are the view
};

// "%.17g,%.17g,%.17g" of the view.
QString FormatView(double xStart, double yStart, double xRange);

// The record and "Software" as the PNG's texts, keys in byte order.
std::vector<PngText> RenderRecordTexts(const RenderRecord& record);

// Three numbers the deep engine takes (ParseDeepNumber), comma-separated.
bool DeepViewTextIsWellFormed(const QString& text);

// Reads the record from the texts of a PNG written with RenderRecordTexts, without decoding
// its image. On failure returns false with a
// message that names the file, says what is wrong and what to do.
bool ReadRenderRecord(const QString& path, RenderRecord* record, QString* error);
