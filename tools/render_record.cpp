#include "tools/render_record.h"

#include "tools/number_text.h"

#include "engine/deep/deep_view.h"

#include "png/png_read.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <cstdio>

QString FormatView(double xStart, double yStart, double xRange) {
    char text[96];
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", xStart, yStart, xRange);
    return QString::fromLatin1(text);
}

std::vector<PngText> RenderRecordTexts(const RenderRecord& record) {
    const auto text = [](const char* key, const QString& value) {
        return PngText{key, value.toStdString()};
    };
    // No version here: a newer build must still write the same bytes for the same render.
    std::vector<PngText> texts = {text("Software", QStringLiteral("Vortexa (vortexa-render)"))};
    if (!record.deepView.isEmpty()) {
        texts.push_back(text(kDeepViewKey, record.deepView));
    }
    for (PngText& t : std::vector<PngText>{
             text(kIterationsKey, QString::number(record.maxIter)),
             text(kSeedKey, record.haveSeed ? QString::number(record.seed)
                                            : QString::fromLatin1(kStartupSeed)),
             text(kSizeKey, QStringLiteral("%1x%2").arg(record.width).arg(record.height)),
             text(kViewKey, FormatView(record.xStart, record.yStart, record.xRange))}) {
        texts.push_back(std::move(t));
    }
    return texts;
}

bool DeepViewTextIsWellFormed(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3) {
        return false;
    }
    for (int i = 0; i < 3; i++) {
        BigFloat number;
        std::string why;
        if (!ParseDeepNumber(parts[i].toLatin1().constData(), i == 2, &number, &why)) {
            return false;
        }
    }
    return true;
}

bool ReadRenderRecord(const QString& path, RenderRecord* record, QString* error) {
    const QString from = QStringLiteral("--from '%1': ").arg(path);
    const PngTexts png = ReadPngTexts(QFile::encodeName(path).constData());
    switch (png.status) {
    case PngReadStatus::Ok:
        break;
    case PngReadStatus::NotAFile:
        *error = from + QStringLiteral("no such file; give a PNG written by vortexa-render --png");
        return false;
    case PngReadStatus::CannotOpen:
    case PngReadStatus::NotPng:
        *error = from + QStringLiteral("not a readable PNG image; give a PNG written by "
                                       "vortexa-render --png");
        return false;
    case PngReadStatus::Damaged:
        *error = from + QStringLiteral("not a readable PNG image (%1); give a PNG written by "
                                       "vortexa-render --png")
                            .arg(QString::fromStdString(png.detail));
        return false;
    }
    // As PNG readers have always given them: blanks folded, the last of a repeated key.
    QMap<QString, QString> texts;
    for (const PngText& t : png.texts) {
        texts.insert(QString::fromStdString(t.key), QString::fromStdString(t.value).simplified());
    }
    const QString view = texts.value(QString::fromLatin1(kViewKey));
    const QString iterations = texts.value(QString::fromLatin1(kIterationsKey));
    const QString size = texts.value(QString::fromLatin1(kSizeKey));
    const QString seed = texts.value(QString::fromLatin1(kSeedKey));
    // Every key must be there: a PNG from elsewhere, or one whose text was stripped, cannot
    // say which image it shows.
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
    r.deepView = texts.value(QString::fromLatin1(kDeepViewKey));
    if (!r.deepView.isEmpty() && !DeepViewTextIsWellFormed(r.deepView)) {
        return bad(kDeepViewKey, r.deepView, "XSTART,YSTART,XRANGE of up to 12000 characters each");
    }
    *record = r;
    return true;
}
