// Seeded random user actions on the running program, each done through the real widgets as a
// user would: mouse on the client, clicks on the panel's buttons and presets, text in its
// fields, resizes and moves of the main frame.
#pragma once

#include "resources/dialog.h"
#include "testing/gui/program_driver.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace vortexa::testing {

class RandomActions {
  public:
    explicit RandomActions(uint32_t seed) : rng_(seed) {}

    void DoOne() {
        const int pick = Uniform(0, 99);
        if (pick < 22)
            Drag();
        else if (pick < 28)
            RightClick();
        else if (pick < 48)
            PanelButton();
        else if (pick < 68)
            TypeRandom();
        else if (pick < 72)
            Preset();
        else if (pick < 84)
            CustomRandom();
        else if (pick < 88)
            FrameChange();
        else if (pick < 94)
            TypeThenClick();
        else
            Count("pause");
    }

    // Ends what an action left half done: a pressed button, a frame of no size.
    void Settle() {
        if (QWidget* client = Client(); client != nullptr && pressed_) {
            QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(1, 1));
            pressed_ = false;
        }
        if (QWidget* frame = Frame(); frame != nullptr && frame->width() < 50)
            frame->resize(400, 300);
    }

    void Type(ULONG id, const QString& text) {
        if (auto* field = qobject_cast<QLineEdit*>(PanelItem(id)))
            field->setText(text);
    }

    void Click(ULONG id) {
        if (auto* button = qobject_cast<QAbstractButton*>(PanelItem(id)))
            button->click();
    }

    void CustomSize(int width, int height) {
        Type(IDE_WIDTH, QString::number(width));
        Type(IDE_HEIGHT, QString::number(height));
        Click(IDR_CUSTOM);
    }

    const std::map<std::string, int>& Counts() const { return counts_; }

  private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }
    void Count(const char* kind) { ++counts_[kind]; }

    // Inside the client mostly, sometimes well outside it.
    QPoint ClientPoint(const QWidget* client) {
        const int w = std::max(client->width(), 1), h = std::max(client->height(), 1);
        if (Chance(80))
            return QPoint(Uniform(0, w - 1), Uniform(0, h - 1));
        return QPoint(Uniform(-200, w + 200), Uniform(-200, h + 200));
    }

    void Drag() {
        QWidget* client = Client();
        if (client == nullptr)
            return;
        const QPoint from = ClientPoint(client);
        QPoint to = ClientPoint(client);
        const int shape = Uniform(0, 9);
        if (shape == 0) {
            to = from; // a click: a box of no size
            Count("drag: no size");
        } else if (shape == 1) {
            to.setX(from.x()); // no width
            Count("drag: no width");
        } else if (shape == 2) {
            to.setY(from.y()); // no height
            Count("drag: no height");
        } else {
            Count("drag");
        }
        QTest::mousePress(client, Qt::LeftButton, {}, from);
        pressed_ = true;
        for (int k = Uniform(0, 3); k > 0; k--)
            QTest::mouseMove(client, ClientPoint(client));
        QTest::mouseMove(client, to);
        if (Chance(10)) {
            // A right click in the middle of a drag.
            QTest::mouseClick(client, Qt::RightButton, {}, to);
            Count("drag: right click inside");
        }
        if (Chance(90)) {
            QTest::mouseRelease(client, Qt::LeftButton, {}, to);
            pressed_ = false;
        } else {
            Count("drag: left pressed"); // released by a later drag or at the end
        }
    }

    void RightClick() {
        if (QWidget* client = Client()) {
            QTest::mouseClick(client, Qt::RightButton, {}, ClientPoint(client));
            Count("right click");
        }
    }

    void PanelButton() {
        static const ULONG buttons[] = {IDB_RESTART, IDB_CALC,    IDB_SNAP22, IDB_SNAP11,
                                        IDB_BACK,    IDB_FORWARD, IDB_DEMO,   IDB_COLORSEED};
        static const char* names[] = {"button: restart", "button: calc",       "button: 2:2",
                                      "button: 1:1",     "button: back",       "button: forward",
                                      "button: demo",    "button: colour seed"};
        const int k = Uniform(0, 7);
        Click(buttons[k]);
        Count(names[k]);
    }

    // Size fields get malformed texts and sizes beyond 32 bits as well as plain sizes.
    QString RandomSizeText() {
        static const char* table[] = {"",
                                      "   ",
                                      " 12 ",
                                      "nan",
                                      "inf",
                                      "-inf",
                                      "-0",
                                      "0",
                                      "1e308",
                                      "abc",
                                      "0x1p3",
                                      "1,5",
                                      "--5",
                                      "-1",
                                      "-100",
                                      "2147483647",
                                      "-2147483648",
                                      "100000",
                                      "12345678901234567890123"};
        if (Chance(50))
            return QString::fromLatin1(table[Uniform(0, int(std::size(table)) - 1)]);
        return QString::number(RandomSide(false));
    }

    QString RandomText() {
        static const char* table[] = {"",
                                      "   ",
                                      " 12 ",
                                      "nan",
                                      "-nan",
                                      "inf",
                                      "-inf",
                                      "-0",
                                      "0",
                                      "1e308",
                                      "-1e308",
                                      "1e-320",
                                      "99999999999999999999999",
                                      "-2147483649",
                                      "2147483647",
                                      "-2147483648",
                                      "12345678901234567890123",
                                      "-0.74364388703715870",
                                      "0.000000000000000000000000001",
                                      "abc",
                                      "0x1p3",
                                      "1,5",
                                      "--5",
                                      "\xd9\xa1\xd9\xa2"}; // Arabic-Indic digits
        const int pick = Uniform(0, 99);
        if (pick < 50)
            return QString::fromUtf8(table[Uniform(0, int(std::size(table)) - 1)]);
        char text[64];
        if (pick < 70)
            std::snprintf(text, sizeof text, "%.17g",
                          std::uniform_real_distribution<double>(-3.0, 3.0)(rng_));
        else if (pick < 85)
            std::snprintf(text, sizeof text, "%d", Uniform(-1000, 100000));
        else {
            // Printable junk of up to 30 characters.
            const int n = Uniform(0, 30);
            for (int k = 0; k < n; k++)
                text[k] = char(Uniform(0x20, 0x7e));
            text[n] = '\0';
        }
        return QString::fromLatin1(text);
    }

    void TypeRandom() {
        static const ULONG fields[] = {IDE_XSTART, IDE_YSTART, IDE_XRANGE,   IDE_ITERATIONS,
                                       IDE_WIDTH,  IDE_HEIGHT, IDE_COLORSEED};
        const ULONG id = fields[Uniform(0, 6)];
        const QString text = id == IDE_WIDTH || id == IDE_HEIGHT ? RandomSizeText() : RandomText();
        auto* field = qobject_cast<QLineEdit*>(PanelItem(id));
        if (field == nullptr)
            return;
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x7f;
        if (ascii && Chance(20)) {
            // Typed key by key over the selected old text (the test's keyboard knows ASCII).
            field->selectAll();
            QTest::keyClicks(field, text);
            Count("field: typed");
        } else {
            field->setText(text);
            Count("field: set");
        }
    }

    // What a user does most: type a value, then press a button before anything refreshes it.
    void TypeThenClick() {
        TypeRandom();
        PanelButton();
        Count("field, then button");
    }

    void Preset() {
        static const ULONG presets[] = {IDR_SIZE640, IDR_SIZE800, IDR_SIZE1024, IDR_FITSCREEN};
        static const char* names[] = {"preset: 640", "preset: 800", "preset: 1024",
                                      "preset: fit screen"};
        const int k = Uniform(0, 3);
        Click(presets[k]);
        Count(names[k]);
    }

    // Small sizes mostly; now and then the edges and sizes the engine must refuse.
    int RandomSide(bool allowHuge) {
        static const int edges[] = {0, 1, 2, 3, 4, 5, -1, -100, 2000, 4095, 4096, 4097};
        static const int huge[] = {16383, 16384, 16385, 65535, 65536, 100000};
        const int pick = Uniform(0, 99);
        if (pick < 75)
            return Uniform(0, 320);
        if (pick < 90)
            return Uniform(321, 1200);
        if (pick < 98 || !allowHuge)
            return edges[Uniform(0, int(std::size(edges)) - 1)];
        return huge[Uniform(0, int(std::size(huge)) - 1)];
    }

    void CustomRandom() {
        int width = RandomSide(true);
        // One huge side at a time, beside a small one, keeps the image and the window (even
        // doubled by "2:2") within memory.
        int height = width < 16383 ? RandomSide(true) : Uniform(0, 320);
        if (height >= 16383)
            width = Uniform(0, 320);
        if (width == 212 && height == 148)
            height = 149; // the size kept for the last view
        CustomSize(width, height);
        Count(width > 16384 || height > 16384 ? "custom: beyond the engine" : "custom");
    }

    void FrameChange() {
        QWidget* frame = Frame();
        if (frame == nullptr)
            return;
        const int pick = Uniform(0, 2);
        if (pick == 0 || frame->width() < 50) {
            if (frame->width() < 50) {
                frame->resize(Uniform(100, 700), Uniform(100, 600));
                Count("frame: back from 0x0");
            } else {
                frame->resize(0, 0);
                Count("frame: 0x0");
            }
        } else if (pick == 1) {
            frame->resize(Uniform(1, 900), Uniform(1, 700));
            Count("frame: resize");
        } else {
            frame->move(Uniform(-300, 1200), Uniform(-300, 900));
            Count("frame: move");
        }
    }

    std::mt19937 rng_;
    bool pressed_ = false;
    std::map<std::string, int> counts_;
};

} // namespace vortexa::testing
