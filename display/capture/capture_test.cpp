// vortexa-capture saves what the program shows: the finished first render, pixel for pixel,
// inside the main window's picture, and a picture of the control panel.
#include "testing/gui/process.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a program with a watchdog; returns its exit code (-1 when it hung).
int RunProgram(const QString& program, const QStringList& args, QByteArray* err = nullptr) {
    const vortexa::testing::Result r = vortexa::testing::Run(program, args, 120000);
    if (err != nullptr) {
        *err = r.err;
    }
    return r.status;
}

// Where image occurs inside picture; (-1, -1) when nowhere.
QPoint Find(const QImage& picture, const QImage& image) {
    for (int y0 = 0; y0 + image.height() <= picture.height(); y0++) {
        for (int x0 = 0; x0 + image.width() <= picture.width(); x0++) {
            bool same = true;
            for (int y = 0; y < image.height() && same; y++) {
                const QRgb* a = reinterpret_cast<const QRgb*>(picture.constScanLine(y0 + y)) + x0;
                const QRgb* b = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); x++) {
                    if ((a[x] & 0xffffff) != (b[x] & 0xffffff)) {
                        same = false;
                        break;
                    }
                }
            }
            if (same) {
                return QPoint(x0, y0);
            }
        }
    }
    return QPoint(-1, -1);
}

TEST(Capture, TheWindowPictureHoldsTheFinishedFirstRender) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray err;
    ASSERT_EQ(RunProgram(QStringLiteral(VORTEXA_CAPTURE_PATH), {dir.filePath("pictures")}, &err), 0)
        << err.toStdString();
    // The start-up view at the start-up size, in the start-up palette.
    const QString render = dir.filePath("render.png");
    ASSERT_EQ(RunProgram(QStringLiteral(VORTEXA_RENDER_PATH), {"--quiet", "--png", render}), 0);

    const QImage window =
        QImage(dir.filePath("pictures/vortexa-window.png")).convertToFormat(QImage::Format_RGB32);
    const QImage expected = QImage(render).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(window.isNull());
    ASSERT_EQ(expected.size(), QSize(640, 640));
    // A picture taken too early would hold a blank or partial image; a lossy save would
    // change colours.
    const QPoint at = Find(window, expected);
    EXPECT_NE(at, QPoint(-1, -1)) << "the render is not in the window's picture";

    const QImage panel(dir.filePath("pictures/vortexa-panel.png"));
    ASSERT_FALSE(panel.isNull());
    EXPECT_GT(panel.width(), 50);
    EXPECT_GT(panel.height(), 50);
    // Not a blank surface: the controls and their texts are drawn.
    EXPECT_GT(panel.convertToFormat(QImage::Format_Indexed8).colorCount(), 4);
}

TEST(Capture, AnUnwritableFolderFailsWithOneLine) {
    QByteArray err;
    EXPECT_EQ(RunProgram(QStringLiteral(VORTEXA_CAPTURE_PATH), {"/proc/vortexa-pictures"}, &err),
              1);
    EXPECT_TRUE(err.startsWith("vortexa-capture: ")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_EQ(RunProgram(QStringLiteral(VORTEXA_CAPTURE_PATH), {}, &err), 2);
}

} // namespace
