// The window layer under a fuzz target: Qt's offscreen platform, no chatter from Qt, and the
// queue served after every input so nothing piles up across a million of them.
#pragma once

#include "platform/pm/pm.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdlib>

inline HAB FuzzGuiStart() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Font fallbacks for odd characters warn once per font; a fatal message still aborts.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg)
            std::abort();
    });
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    return hab;
}

inline void FuzzGuiDrain(HAB hab) {
    QCoreApplication::processEvents();
    QMSG qmsg;
    for (int i = 0; i < 10000 && WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE); i++)
        WinDispatchMsg(hab, &qmsg);
}
