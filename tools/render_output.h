// Writing a rendered image: the raw bytes, or an 8-bit palette PNG as the screen shows it.
#pragma once

#include "tools/render_record.h"

#include <QIODevice>
#include <cstdint>
#include <vector>

// width * height bytes, row 0 (smallest imaginary part) first.
bool WriteRawImage(QIODevice* file, const uint8_t* image, int32_t width, int32_t height);

// The PNG's bytes: all 256 palette words in order as the colour table; image row 0 at the
// bottom; the record (when given) in the text chunks, so --from can render the image again.
// Throws std::bad_alloc when memory runs out.
std::vector<uint8_t> PngImageBytes(const uint8_t* image, int32_t width, int32_t height,
                                   const uint32_t* palette, const RenderRecord* record = nullptr);

// PngImageBytes written to the file.
bool WritePngImage(QIODevice* file, const uint8_t* image, int32_t width, int32_t height,
                   const uint32_t* palette, const RenderRecord* record = nullptr);
