// Message boxes: a real QMessageBox on a display; on the offscreen platform (tests) the box
// never blocks, nor where no window could be drawn: caption and text go to standard error and
// the answer is MBID_OK.
#include "platform/pm/qt/indexed_screen.h"
#include "platform/pm/qt/qt_access.h"
#include "platform/pm/qt/widgets.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {
std::mutex observerMutex;
PmMessageBoxObserver observer;
} // namespace

void PmSetMessageBoxObserver(PmMessageBoxObserver o) {
    std::lock_guard<std::mutex> lock(observerMutex);
    observer = std::move(o);
}

// WinMessageBox: MB_OK with MB_INFORMATION or MB_ERROR icons; answers MBID_OK (MBID_ERROR
// without Qt). Owner and id are not used.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle) {
    const QString text = QString::fromLocal8Bit(pszText ? pszText : "");
    const QString caption = QString::fromLocal8Bit(pszCaption ? pszCaption : "");
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        if (observer)
            observer(caption, text);
    }
    if (QCoreApplication::instance() == nullptr)
        return MBID_ERROR;
    if (pm::qt::EmulatedDecorations() || !pm::qt::ScreenDrawable() || !pm::GuiIsCurrentThread()) {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
        return MBID_OK;
    }
    QMessageBox box((flStyle & MB_ERROR) ? QMessageBox::Critical : QMessageBox::Information,
                    caption, text, QMessageBox::Ok);
    box.exec();
    return MBID_OK;
}
