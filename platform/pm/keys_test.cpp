// Keyboard input: Qt key events on a frame or its client arrive as posted WM_CHAR with the flags,
// repeat count, scan code, character and virtual key packed into the two parameters; keys typed
// into a dialog's entry field stay there.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"
#include "testing/gui/recording_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <bit>
#include <vector>

namespace {

struct Char {
    HWND hwnd;
    ULONG mp1;
    ULONG mp2;
};

const DLGITEMDEF fieldItems[] = {
    {11, WC_ENTRYFIELD, "", 5, 20, 60, 8, WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN, nullptr},
};
const DLGTEMPLATEDEF fieldTemplate = {
    300,          850,      "Field", 10,         20, 80, 40, WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR, "8.Helv", 11,      fieldItems, 1};
const PMRESOURCE resources[] = {{RT_DIALOG, 300, &fieldTemplate}};

class KeysTest : public vortexa::testing::RecordingFrameTest {
  protected:
    // Every WM_CHAR posted so far, taken from the queue.
    std::vector<Char> TakeChars() {
        QCoreApplication::processEvents();
        std::vector<Char> out;
        QMSG m;
        while (WinPeekMsg(hab, &m, NULLHANDLE, WM_CHAR, WM_CHAR, PM_REMOVE))
            out.push_back({m.hwnd, LONGFROMMP(m.mp1), LONGFROMMP(m.mp2)});
        return out;
    }
};

ULONG Mp1(ULONG flags, ULONG repeat = 1, ULONG scan = 0) {
    return flags | repeat << 16 | scan << 24;
}
ULONG Mp2(ULONG chr, ULONG vkey) {
    return chr | vkey << 16;
}

// A press and a release each: the press as typed, the release with KC_KEYUP and KC_PREVDOWN.
TEST_F(KeysTest, KeyClicksOnTheClientPostCharMessagesAsTheWindowSystemPacksThem) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        ULONG flags; // of the press
        ULONG chr;
        ULONG vkey;
    };
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, KC_VIRTUALKEY, 0, VK_ESC},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, KC_VIRTUALKEY | KC_ALT, 0, VK_LEFT},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, KC_VIRTUALKEY | KC_ALT, 0, VK_RIGHT},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, KC_VIRTUALKEY, 0, VK_BACKSPACE},
        {"Home", Qt::Key_Home, Qt::NoModifier, KC_VIRTUALKEY, 0, VK_HOME},
        {"F1", Qt::Key_F1, Qt::NoModifier, KC_VIRTUALKEY, 0, VK_F1},
        {"F12", Qt::Key_F12, Qt::NoModifier, KC_VIRTUALKEY, 0, VK_F12},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, KC_VIRTUALKEY, 0, VK_TAB},
        {"a", Qt::Key_A, Qt::NoModifier, KC_CHAR, 'a', 0},
        {"5", Qt::Key_5, Qt::NoModifier, KC_CHAR, '5', 0},
        {"Ctrl+S gives the letter", Qt::Key_S, Qt::ControlModifier, KC_CHAR | KC_CTRL, 's', 0},
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier,
         KC_CHAR | KC_CTRL | KC_SHIFT, 'S', 0},
        {"space", Qt::Key_Space, Qt::NoModifier, KC_CHAR | KC_VIRTUALKEY, ' ', VK_SPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(widget, c.key, c.mods);
        // The modifier keys come as keys of their own around the key itself.
        std::vector<Char> got;
        size_t modifierKeys = 0;
        for (const Char& m : TakeChars()) {
            const ULONG vkey = m.mp2 >> 16;
            if (vkey == VK_SHIFT || vkey == VK_CTRL || vkey == VK_ALT)
                ++modifierKeys;
            else
                got.push_back(m);
        }
        EXPECT_EQ(modifierKeys, 2u * ULONG(std::popcount(ULONG(c.mods))));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].hwnd, client);
        EXPECT_EQ(got[0].mp1, Mp1(c.flags)) << std::hex << got[0].mp1;
        EXPECT_EQ(got[0].mp2, Mp2(c.chr, c.vkey)) << std::hex << got[0].mp2;
        EXPECT_EQ(got[1].hwnd, client);
        EXPECT_EQ(got[1].mp1, Mp1(c.flags | KC_KEYUP | KC_PREVDOWN)) << std::hex << got[1].mp1;
        EXPECT_EQ(got[1].mp2, Mp2(c.chr, c.vkey)) << std::hex << got[1].mp2;
    }
}

// X11 key codes are scan codes plus 8; a key held down repeats with KC_PREVDOWN and its count.
TEST_F(KeysTest, ScanCodeRepeatAndHeldKeyComeWithTheirFlags) {
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, 113, 0, 0, QString(), true, 3);
    QCoreApplication::sendEvent(widget, &held);
    const std::vector<Char> got = TakeChars();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mp1, Mp1(KC_VIRTUALKEY | KC_SCANCODE | KC_PREVDOWN, 3, 105));
    EXPECT_EQ(CHARMSG_REPEAT(MPFROMLONG(got[0].mp1)), 3);
    EXPECT_EQ(CHARMSG_SCANCODE(MPFROMLONG(got[0].mp1)), 105);
    EXPECT_EQ(CHARMSG_VKEY(MPFROMLONG(got[0].mp2)), VK_LEFT);
}

// The frame passes the keys it gets to its client; a key with neither character, virtual key
// nor scan code brings nothing.
TEST_F(KeysTest, KeysOnTheFrameGoToItsClientAndUnknownKeysBringNothing) {
    QTest::keyClick(PmWidgetOf(frame), Qt::Key_Escape);
    const std::vector<Char> got = TakeChars();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, client);
    EXPECT_EQ(got[0].mp2, Mp2(0, VK_ESC));

    QTest::keyClick(widget, Qt::Key_MediaPlay);
    EXPECT_TRUE(TakeChars().empty());
}

// Keys typed into a dialog's entry field edit it and post no WM_CHAR anywhere, also the keys
// the main window uses.
TEST_F(KeysTest, KeysTypedIntoADialogFieldStayThere) {
    ASSERT_TRUE(WinBindResources(NULLHANDLE, resources, 1));
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 300, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    auto* field = qobject_cast<QLineEdit*>(PmWidgetOf(WinWindowFromID(dlg, 11)));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "12x");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_F1);
    QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(PmWidgetOf(dlg), Qt::Key_Escape);
    EXPECT_EQ(field->text(), "12");
    EXPECT_TRUE(TakeChars().empty());
    EXPECT_TRUE(PmWidgetOf(dlg)->isVisible()) << "Escape does not dismiss the dialog";
    WinDestroyWindow(dlg);
}

TEST_F(KeysTest, DefaultProcessingLeavesAKeyUnused) {
    EXPECT_EQ(LONGFROMMR(WinDefWindowProc(client, WM_CHAR, MPFROMLONG(Mp1(KC_VIRTUALKEY)),
                                          MPFROMLONG(Mp2(0, VK_ESC)))),
              0u);
}

} // namespace
