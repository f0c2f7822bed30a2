// Template font names and dialog units.
#include "platform/pm/qt/dialog_fonts.h"
#include "platform/pm/qt/qt_access.h"
#include "platform/pm/qt/start_ahead.h"
#include "platform/pm/qt/widgets.h"

#include <QFontMetricsF>

#include <cstdlib>
#include <cstring>

namespace pm::qt {

QFont FontFromName(const char* fontNameSize) {
    int points = 8;
    const char* face = "Helv";
    if (fontNameSize != nullptr) {
        char* end = nullptr;
        long p = std::strtol(fontNameSize, &end, 10);
        if (end != fontNameSize && *end == '.' && p > 0 && p < 200) {
            points = int(p);
            face = end + 1;
        }
    }
    const bool mono = std::strncmp(face, "Courier", 7) == 0 || std::strcmp(face, "System VIO") == 0;
    // Liberation has Helvetica's and Courier's metrics, which the templates were laid out
    // for; DejaVu, wider, where it is missing.
    QFont font;
    font.setFamilies(
        mono ? QStringList{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")}
             : QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(mono ? QFont::Monospace : QFont::SansSerif);
    font.setPointSize(points);
    return font;
}

// The average character width is taken over the alphabet, upper and lower case: the
// font's own average (weighted toward narrow lowercase letters) leaves too little room for
// the templates' texts.
DialogUnits DialogUnitsOf(const QFont& font) {
    QFontMetricsF fm(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double average = fm.horizontalAdvance(alphabet) / alphabet.size();
    return {average / 4.0, fm.height() / 8.0};
}

} // namespace pm::qt

PmDialogUnits PmDialogUnitsFor(const char* fontNameSize) {
    pm::qt::AwaitFontList();
    auto du = pm::qt::DialogUnitsOf(pm::qt::FontFromName(fontNameSize));
    const double ratio = pm::qt::PelRatio();
    return {du.x * ratio, du.y * ratio};
}
