#include "tools/render_record.h"

#include "tools/number_text.h"

#include <QFileInfo>
#include <QImageReader>
#include <cstdio>

QString FormatView(double xStart, double yStart, double xRange) {
    char text[96];
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", xStart, yStart, xRange);
    return QString::fromLatin1(text);
}

void WriteRenderRecord(const RenderRecord& record, QImage* image) {
    image->setText(QString::fromLatin1(kViewKey),
                   FormatView(record.xStart, record.yStart, record.xRange));
    image->setText(QString::fromLatin1(kIterationsKey), QString::number(record.maxIter));
    image->setText(QString::fromLatin1(kSizeKey),
                   QStringLiteral("%1x%2").arg(record.width).arg(record.height));
    image->setText(QString::fromLatin1(kSeedKey), record.haveSeed
                                                      ? QString::number(record.seed)
                                                      : QString::fromLatin1(kStartupSeed));
    // No version here: a newer build must still write the same bytes for the same render.
    image->setText(QStringLiteral("Software"), QStringLiteral("Vortexa (vortexa-render)"));
}

bool ReadRenderRecord(const QString& path, RenderRecord* record, QString* error) {
    const QString from = QStringLiteral("--from '%1': ").arg(path);
    if (!QFileInfo(path).isFile()) {
        *error = from + QStringLiteral("no such file; give a PNG written by vortexa-render --png");
        return false;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || reader.format() != "png") {
        *error = from + QStringLiteral("not a readable PNG image; give a PNG written by "
                                       "vortexa-render --png");
        return false;
    }
    // Every key must be there: a PNG from elsewhere, or one whose text was stripped, cannot
    // say which image it shows.
    const QString view = reader.text(QString::fromLatin1(kViewKey));
    const QString iterations = reader.text(QString::fromLatin1(kIterationsKey));
    const QString size = reader.text(QString::fromLatin1(kSizeKey));
    const QString seed = reader.text(QString::fromLatin1(kSeedKey));
    for (const auto& [key, value] :
         {std::pair{kViewKey, &view}, std::pair{kIterationsKey, &iterations},
          std::pair{kSizeKey, &size}, std::pair{kSeedKey, &seed}}) {
        if (value->isEmpty()) {
            *error = from + QStringLiteral("no %1 text in the PNG; only a PNG written by "
                                           "vortexa-render --png can be rendered again")
                                .arg(QString::fromLatin1(key));
            return false;
        }
    }

    RenderRecord r;
    const auto bad = [&](const char* key, const QString& value, const char* expected) {
        *error = from +
                 QStringLiteral("%1 is '%2', expected %3; render the view again with "
                                "vortexa-render --png")
                     .arg(QString::fromLatin1(key), value.left(40), QString::fromLatin1(expected));
        return false;
    };
    if (!ParseViewText(view, &r.xStart, &r.yStart, &r.xRange)) {
        return bad(kViewKey, view, "XSTART,YSTART,XRANGE");
    }
    if (!ParseInt32(iterations, &r.maxIter)) {
        return bad(kIterationsKey, iterations, "a 32-bit integer");
    }
    bool inRange = false;
    if (!ParseSizeText(size, &r.width, &r.height, &inRange) || !inRange) {
        return bad(kSizeKey, size, "WxH with each of 1..16384");
    }
    if (seed != QLatin1String(kStartupSeed)) {
        if (!ParseInt32(seed, &r.seed)) {
            return bad(kSeedKey, seed, "a 32-bit integer or 'startup'");
        }
        r.haveSeed = true;
    }
    *record = r;
    return true;
}
