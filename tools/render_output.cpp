#include "tools/render_output.h"

#include <QImage>
#include <QList>
#include <cstring>

bool WriteRawImage(QIODevice* file, const uint8_t* image, int32_t width, int32_t height) {
    const qint64 bytes = static_cast<qint64>(width) * height;
    return file->write(reinterpret_cast<const char*>(image), bytes) == bytes;
}

bool WritePngImage(QIODevice* file, const uint8_t* image, int32_t width, int32_t height,
                   const uint32_t* palette, const RenderRecord* record) {
    QImage png(width, height, QImage::Format_Indexed8);
    if (png.isNull()) {
        return false;
    }
    QList<QRgb> colors;
    colors.reserve(256);
    for (int k = 0; k < 256; k++) {
        // The top byte of a palette word holds options, not alpha.
        colors.append(qRgb((palette[k] >> 16) & 0xff, (palette[k] >> 8) & 0xff, palette[k] & 0xff));
    }
    png.setColorTable(colors);
    for (int32_t row = 0; row < height; row++) {
        std::memcpy(png.scanLine(height - 1 - row), image + static_cast<size_t>(row) * width,
                    static_cast<size_t>(width));
    }
    if (record != nullptr) {
        WriteRenderRecord(*record, &png);
    }
    return png.save(file, "PNG");
}
