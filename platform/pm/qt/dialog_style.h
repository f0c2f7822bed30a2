// How template controls look: indicators and entry-field margins sized from the font, as the
// templates were laid out for.
#pragma once

#include <QMargins>
#include <QStyle>

class QFont;
class QWidget;

namespace pm::qt {

// The style of radio buttons and check boxes in dialogs: the application's style with an
// indicator about as high as a capital letter of the control's font (one per process).
QStyle* TemplateButtonStyle();

// The style of entry fields in dialogs: a thin border, the text right inside it.
QStyle* TemplateEntryStyle();

// An ES_MARGIN entry field draws its border and margin outside the template's rectangle: the
// widget is the rectangle grown by these, enough for one line of the font in a thin border.
QMargins EntryMarginsFor(const QFont& font, int templateHeight);

// Margins of a control drawn outside its template rectangle (zero for most controls); the
// positions and sizes the program sees are those of the template rectangle.
QMargins OutsideMargins(const QWidget* w);
void SetOutsideMargins(QWidget* w, const QMargins& m);

} // namespace pm::qt
