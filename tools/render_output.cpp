#include "tools/render_output.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <cstring>

bool EncodePngImage(QByteArray* bytes, const uint8_t* image, int32_t width, int32_t height,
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
    bytes->clear();
    QBuffer buffer(bytes);
    return buffer.open(QIODevice::WriteOnly) && png.save(&buffer, "PNG");
}
