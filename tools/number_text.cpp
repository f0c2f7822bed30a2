#include "tools/number_text.h"

#include "engine/view.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

bool ParseInt32(const QString& text, int32_t* value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) {
        *value = v;
    }
    return ok;
}

bool ParseFiniteDouble(const QString& text, double* value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

bool ParseViewText(const QString& text, double* xStart, double* yStart, double* xRange) {
    const QStringList parts = text.split(QLatin1Char(','));
    double x = 0, y = 0, r = 0;
    if (parts.size() != 3 || !ParseFiniteDouble(parts[0], &x) || !ParseFiniteDouble(parts[1], &y) ||
        !ParseFiniteDouble(parts[2], &r)) {
        return false;
    }
    *xStart = x;
    *yStart = y;
    *xRange = r;
    return true;
}

bool ParseSizeText(const QString& text, int32_t* width, int32_t* height, bool* inRange) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)x(\\d+)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    int32_t w = 0, h = 0;
    *inRange = false;
    if (!m.hasMatch()) {
        return false;
    }
    // Digits too many for 32 bits are well formed, just far out of range.
    if (!ParseInt32(m.captured(1), &w) || !ParseInt32(m.captured(2), &h)) {
        return true;
    }
    *width = w;
    *height = h;
    *inRange =
        w >= MIN_IMAGE_SIZE && w <= MAX_IMAGE_SIZE && h >= MIN_IMAGE_SIZE && h <= MAX_IMAGE_SIZE;
    return true;
}
