// Fonts named as templates name them ("8.Helv") and the dialog units they define.
#pragma once

#include <QFont>

namespace pm::qt {

// "<points>.<face>": Helv and Helvetica map to a face with Helvetica's metrics (Liberation
// Sans, else DejaVu Sans), Courier to a monospaced face; a missing or malformed name gives
// 8-point sans.
QFont FontFromName(const char* fontNameSize);

// In Qt's logical pixels, as widgets are placed.
struct DialogUnits {
    double x; // average character width / 4
    double y; // character height / 8
};
DialogUnits DialogUnitsOf(const QFont& font);

} // namespace pm::qt
