// Test support: a shown frame whose client records what reaches it (RecordingProc), for the
// window layer's input tests.
#pragma once

#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace vortexa::testing {

class RecordingFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestRecording", RecordingProc, 0, 0));
        ULONG fcf = 0x1C3B;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestRecording", "recording", 0,
                                   NULLHANDLE, 0, &client);
        ASSERT_TRUE(
            WinSetWindowPos(frame, HWND_TOP, 50, 50, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        QCoreApplication::processEvents();
        DrainQueue(hab);
        widget = PmWidgetOf(client);
        ASSERT_NE(widget, nullptr);
    }
    void TearDown() override {
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    QWidget* widget = nullptr;
};

} // namespace vortexa::testing
