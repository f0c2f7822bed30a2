// The whole program on Qt's offscreen platform, opening images: Ctrl+O, a drop or a file named
// at start renders the view, limit and palette a PNG records, as a history entry at the
// window's image size; files that hold no record get a message box and change nothing.
#include "display/display_state.h"
#include "engine/demo_views.h"
#include "palette/palette.h"
#include "palette/palette_state.h"
#include "panel/history.h"
#include "png/png_write.h"
#include "record/image_record.h"
#include "testing/gui/file_dialog_fixture.h"
#include "testing/gui/files.h"
#include "testing/gui/program_driver.h"
#include "testing/gui/recorded_png.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace vortexa::testing;

namespace {

class OpenTest : public FileActionTest {};

// A file that exists and that no one may read, root included.
constexpr const char* kWriteOnly = "/proc/sys/vm/drop_caches";

void WriteRecordedPng(const QString& path, const DemoView& view, int32_t width, int32_t height,
                      bool haveSeed, int32_t seed) {
    ImageRecord record;
    record.xStart = view.view.xStart;
    record.yStart = view.view.yStart;
    record.xRange = view.view.xRange;
    record.maxIter = int32_t(view.maxIter);
    record.width = width;
    record.height = height;
    record.haveSeed = haveSeed;
    record.seed = seed;
    Write(path, RecordedPngBytes(record));
}

void Drop(const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // As a drag arrives: it enters, is taken, and is let go over the client.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Client(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Client(), &drop);
}

struct Shown {
    double xStart, yStart, xRange;
    int32_t maxIter, width, height, colorSeed, historyPos;
    bool operator==(const Shown&) const = default;
};

Shown Now() {
    return Shown{renderState.xStart,     renderState.yStart,
                 renderState.xRange,     renderState.maxIter,
                 renderState.imageWidth, renderState.imageHeight,
                 paletteState.colorSeed, HistoryPos()};
}

// Ctrl+O renders the recorded view, limit and palette at the window's image size as the next
// history entry; a drop does the same. Files that hold no record (text, a PNG of elsewhere, a
// damaged or huge one, a FIFO, a folder) each get a message box and change nothing.
TEST_F(OpenTest, OpenAndDropRenderTheRecordAndHostileFilesChangeNothing) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's file dialog reads the folder on threads of its own, whose order the "
                    "thread checker cannot see (Qt is not built with it)";
#endif
    const QString demo = Path("demo.png");
    WriteRecordedPng(demo, demoViews[2], 48, 32, true, 9);
    Write(Path("text.png"), "not an image\n");
    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(Qt::red);
    ASSERT_TRUE(other.save(Path("other.png")));
    const QByteArray demoBytes = ReadAll(demo);
    Write(Path("cut.png"), demoBytes.left(demoBytes.indexOf("tEXt") + 10));
    // A PNG whose first chunk after the header claims 2 GiB, in a sparse file of 3 GiB.
    QByteArray huge = demoBytes.left(33);
    huge += QByteArray::fromHex("7fffffff") + "abCd";
    Write(Path("huge.png"), huge);
    ASSERT_EQ(truncate(QFile::encodeName(Path("huge.png")).constData(), 3ll << 30), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("fifo.png")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    // Write-only for everyone, root included: the box says why it could not be read.
    const bool unreadable = access(kWriteOnly, F_OK) == 0 && access(kWriteOnly, R_OK) != 0;

    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    Shown before{};
    Shown opened{};
    size_t renders = 0;
    driver.Then("first render", IdleAfter(driver, idle), [&] {
        *idle = driver.TitleCount("Vortexa is idle");
        before = Now();
        EXPECT_TRUE(Client()->acceptDrops());
        ClientKey(Qt::Key_O, Qt::ControlModifier);
    });
    driver.Then(
        "open dialog", [] { return ShownFileDialog() != nullptr; },
        [&] { AnswerFileDialog(demo); });
    driver.Then("opened and rendered", IdleAfter(driver, idle), [&] {
        *idle = driver.TitleCount("Vortexa is idle");
        opened = Now();
        renders = driver.TitleCount("Working...");
        uint32_t seeds[256];
        BuildSeedPalette(true, 9, seeds);
        EXPECT_EQ(std::memcmp(seeds, paletteState.palette, sizeof seeds), 0);
        for (const char* name :
             {"text.png", "other.png", "cut.png", "huge.png", "fifo.png", "folder.png", "none.png"})
            Drop(Path(name));
        if (unreadable)
            Drop(QString::fromLatin1(kWriteOnly));
    });
    driver.Pause(400);
    driver.Do("dropped", [&] {
        EXPECT_EQ(Now(), opened);
        EXPECT_EQ(driver.TitleCount("Working..."), renders) << "no render for a refused file";
        Drop(demo); // a good file dropped: one more entry
    });
    driver.Then("dropped and rendered", IdleAfter(driver, idle), [&] {
        *idle = driver.TitleCount("Vortexa is idle");
        EXPECT_EQ(HistoryPos(), 3);
        ClientKey(Qt::Key_Left, Qt::AltModifier);
        ClientKey(Qt::Key_Left, Qt::AltModifier);
    });
    driver.Then(
        "back at the start", [&] { return HistoryPos() == 1; }, [] {});
    driver.Then("rendered", IdleAfter(driver, idle), [] { Frame()->close(); });
    EXPECT_EQ(driver.Run(), 0);

    EXPECT_DOUBLE_EQ(opened.xStart, -0.18315081969671851);
    EXPECT_EQ(opened.maxIter, 4096);
    EXPECT_EQ(opened.width, 640) << "rendered at the window's image size, not the file's";
    EXPECT_EQ(opened.height, 640);
    EXPECT_EQ(opened.colorSeed, 9);
    EXPECT_EQ(opened.historyPos, before.historyPos + 1);
    ASSERT_EQ(boxes.size(), unreadable ? 8u : 7u);
    const char* says[] = {"not a readable PNG", "holds no Vortexa-View",
                          "damaged PNG",        "damaged PNG",
                          "not a regular file", "not a regular file",
                          "not a regular file", "not a readable PNG image (Permission denied)"};
    for (size_t k = 0; k < boxes.size(); k++) {
        EXPECT_NE(boxes[k].find(says[k]), std::string::npos) << boxes[k];
        EXPECT_NE(boxes[k].find("Nothing was changed"), std::string::npos) << boxes[k];
    }
}

// A file named at start is the first render, in place of the start-up view; a file that holds
// no record gets a message box and the start-up view.
TEST_F(OpenTest, AFileNamedAtStartIsTheFirstRender) {
    const QString demo = Path("demo.png");
    DemoView view = demoViews[4];
    view.maxIter = 1024;
    WriteRecordedPng(demo, view, 40, 40, false, 0);
    Write(Path("text.png"), "not an image\n");
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good ? "good" : "bad");
        boxes.clear();
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        Shown first{};
        driver.Then("first render", IdleAfter(driver, idle), [&] {
            first = Now();
            EXPECT_EQ(driver.TitleCount("Working..."), 1u);
            EXPECT_EQ(PanelText(IDE_ITERATIONS), good ? "1024" : "256");
            Frame()->close();
        });
        EXPECT_EQ(driver.Run(90000, {(good ? demo : Path("text.png")).toStdString()}), 0);
        EXPECT_EQ(first.historyPos, 1);
        EXPECT_EQ(first.width, 640);
        if (good) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(first.maxIter, 1024);
            EXPECT_NE(first.xRange, 3.1);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("starts with its start-up view"), std::string::npos);
            EXPECT_EQ(first.xRange, 3.1);
            EXPECT_EQ(first.maxIter, 256);
        }
    }
}

} // namespace
