#include "tools/render_output.h"

#include "png/png_write.h"

bool WriteRawImage(QIODevice* file, const uint8_t* image, int32_t width, int32_t height) {
    const qint64 bytes = static_cast<qint64>(width) * height;
    return file->write(reinterpret_cast<const char*>(image), bytes) == bytes;
}

std::vector<uint8_t> PngImageBytes(const uint8_t* image, int32_t width, int32_t height,
                                   const uint32_t* palette, const RenderRecord* record) {
    return EncodeIndexedPng(image, width, height, palette,
                            record != nullptr ? RenderRecordTexts(*record)
                                              : std::vector<PngText>{});
}

bool WritePngImage(QIODevice* file, const uint8_t* image, int32_t width, int32_t height,
                   const uint32_t* palette, const RenderRecord* record) {
    const std::vector<uint8_t> bytes = PngImageBytes(image, width, height, palette, record);
    const qint64 size = static_cast<qint64>(bytes.size());
    return file->write(reinterpret_cast<const char*>(bytes.data()), size) == size;
}
