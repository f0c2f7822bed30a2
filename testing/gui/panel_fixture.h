// Test fixture for the control panel: the real dialog from the program's resources, a main
// frame for the size actions, and the test thread's own queue standing in for the render
// thread's, so every UM_RENDER the panel posts can be counted.
#pragma once

#include "display/display_state.h"
#include "display/sizing.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "palette/palette_state.h"
#include "panel/control_panel.h"
#include "panel/history.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "resources/dialog.h"
#include "resources/resources.h"
#include "testing/core/diag_log.h"
#include "worker/render_thread.h"
#include "worker/window_sizer.h"
#include "worker/worker_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vortexa::testing {

class PanelFixture : public ::testing::Test {
  protected:
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE;
    HWND panel = NULLHANDLE;
    int renderRequests = 0; // UM_RENDER seen in the stand-in render queue
    int rendersDone = 0;    // UM_RENDERDONE delivered to the panel

    static MRESULT TestClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    // PrintDiag lines, from any thread.
    static std::vector<std::string> DiagLines() { return DiagLog::Instance().Texts(); }
    static void ClearDiag() { DiagLog::Instance().Clear(); }

    void SetUp() override {
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinBindResources(NULLHANDLE, vortexaResources, vortexaResourceCount));
        ASSERT_TRUE(WinRegisterClass(hab, "PanelTestClient", TestClientProc, 0, 0));
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        HWND client = NULLHANDLE;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "PanelTestClient", "main", 0,
                                   NULLHANDLE, 0, &client);
        ASSERT_NE(frame, NULLHANDLE);
        StartUpState();
        // As start-up does: the panel sizes the main window through the display's procedure.
        SetMainWindowSizer(ResizeMainWindow);
        displayState.mainFrame = frame;
        workerState.mainFrame = frame;
        displayState.mainClient = client;
        workerState.renderQueue = hmq;
        ClearDiag();
        previousSink = SetDiagSink(DiagLog::Sink);
        panel = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, ControlPanelProc, NULLHANDLE,
                           IDD_CONTROLPANEL, nullptr);
        ASSERT_NE(panel, NULLHANDLE);
        displayState.controlPanel = panel;
        workerState.controlPanel = panel;
        Pump();
        renderRequests = 0;
    }

    void TearDown() override {
        if (panel)
            WinDestroyWindow(panel);
        if (frame)
            WinDestroyWindow(frame);
        displayState.controlPanel = NULLHANDLE;
        workerState.controlPanel = NULLHANDLE;
        displayState.mainFrame = NULLHANDLE;
        workerState.mainFrame = NULLHANDLE;
        displayState.mainClient = NULLHANDLE;
        workerState.renderQueue = NULLHANDLE;
        SetDiagSink(previousSink);
        if (hmq)
            WinDestroyMsgQueue(hmq);
        if (hab)
            WinTerminate(hab);
    }

    // The state as start-up leaves it: 640 x 640, the default view, seed 4, one history entry.
    static void StartUpState() {
        ChangeView({.imageWidth = 0, .imageHeight = 0});
        ResetView();
        renderState.pointsComputed = 0;
        renderState.pointsFilled = 0;
        renderState.pointsReused = 0;
        renderState.renderSeconds = 0.0;
        renderState.abortRender = 0;
        paletteState.colorSeed = 4;
        workerState.diveInstance = 0;
        workerState.diveBufferNumber = 0;
        std::memset(paletteState.palette, 0, sizeof paletteState.palette);
        ClearHistoryTable();
        ResetHistory();
        PushView();
    }

    static void SetView(double xStart, double yStart, double xRange) {
        ChangeView({.view = ViewParams{xStart, yStart, xRange}});
    }
    static void SetSize(int32_t width, int32_t height) {
        ChangeView({.imageWidth = width, .imageHeight = height});
    }

    // Runs Qt's events and the panel's messages until nothing is left; counts render
    // requests instead of rendering. Fails the test rather than spinning forever.
    void Pump() {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int quietRounds = 0;
        while (quietRounds < 3) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "messages kept coming for 10 s";
                return;
            }
            QCoreApplication::processEvents();
            bool any = false;
            QMSG qmsg;
            while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
                any = true;
                if (qmsg.hwnd == NULLHANDLE && qmsg.msg == UM_RENDER) {
                    ++renderRequests;
                    continue;
                }
                if (qmsg.hwnd == panel && qmsg.msg == UM_RENDERDONE)
                    ++rendersDone;
                WinDispatchMsg(hab, &qmsg);
                if (Clock::now() > deadline)
                    break;
            }
            quietRounds = any ? 0 : quietRounds + 1;
        }
    }

    // Pumps until `done` holds; false after the deadline.
    template <typename Done> bool PumpUntil(Done done, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    QWidget* Control(ULONG id) {
        HWND item = WinWindowFromID(panel, id);
        QWidget* widget = item ? PmWidgetOf(item) : nullptr;
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }

    // A real mouse click; on a radio button on its indicator, which is always a hit.
    void Click(ULONG id) {
        QWidget* widget = Control(id);
        if (!widget)
            return;
        QPoint at = widget->rect().center();
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            at = radio->style()
                     ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio)
                     .center();
        }
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        Pump();
    }

    // Replaces the field's text by typing, as a user would.
    void Type(ULONG id, const char* text) {
        auto* edit = qobject_cast<QLineEdit*>(Control(id));
        ASSERT_NE(edit, nullptr) << "entry field " << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        Pump();
    }

    std::string FieldText(ULONG id) {
        char text[PANEL_TEXT_SIZE + 8] = "";
        WinQueryDlgItemText(panel, id, sizeof text, text);
        return text;
    }

  private:
    DiagSink previousSink = nullptr;
};

} // namespace vortexa::testing
