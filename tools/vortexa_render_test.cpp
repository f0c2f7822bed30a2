// Runs the vortexa-render program itself: exit codes, messages, output files.
#include "engine/render_state.h"
#include "palette/palette.h"
#include "palette/palette_state.h"
#include "palette/random.h"
#include "testing/gui/render_process.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vortexa::testing::Result;
using vortexa::testing::RunRender;

TEST(VortexaRender, BadArgumentsExitWith2AndOneLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("never.raw"));
    const QStringList cases[] = {
        {"--bogus"},
        {"extra"},
        {"--size", "0x5"},
        {"--size", "16385x1"},
        {"--size", "1x16385"},
        {"--size", "abc"},
        {"--size", "10x"},
        {"--size", "-5x5"},
        {"--size", "99999999999x1"},
        {"--view", "1,2"},
        {"--view", "1,2,3,4"},
        {"--view", "nan,0,1"},
        {"--view", "0,inf,1"},
        {"--view", "0,0,1e999"},
        {"--view", "0,0,x"},
        {"--demo", "7"},
        {"--demo", "-1"},
        {"--demo", "2", "--view", "0,0,1"},
        {"--iterations", "1.5"},
        {"--iterations", "99999999999"},
        {"--seed", "four"},
        {"--engine", "turbo"},
        {"--threads", "0"},
        {"--size"},
        {"--size", "8x8", "--size", "9x9"},
        {"--png", "/nonexistent-dir/x.png"},
        {"--raw", "/nonexistent-dir/x.raw"},
        {"--raw", dir.path()},
        // A newline inside an argument stays inside the one line.
        {"extra\nline"},
        {"--bo\ngus"},
        {"--size", "64\nx48"},
        {"--raw", "/nonexistent-dir/x\ny.raw"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // A valid raw file beside the bad argument shows that nothing is rendered or written.
        const Result r = RunRender(QStringList(args) << "--raw" << out);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("vortexa-render: ")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        if (!args.contains("--raw")) {
            EXPECT_FALSE(QFile::exists(out));
        }
        QFile::remove(out);
    }
}

// Each line names what is wrong and what to do about it.
TEST(VortexaRender, ErrorLinesSayWhatToDo) {
    const struct {
        QStringList args;
        const char* line;
    } cases[] = {
        {{"--size", "0x5"}, "--size 0x5: width and height must be 1 to 16384; try --size 640x640"},
        {{"--size", "99999999999x1"},
         "--size 99999999999x1: width and height must be 1 to 16384; try --size 640x640"},
        {{"--size", "10x"}, "--size 10x: expected WIDTHxHEIGHT; try --size 640x640"},
        {{"--view", "1,2"},
         "--view 1,2: expected three finite numbers XSTART,YSTART,XRANGE; try --view "
         "-2.1,-1.55,3.1"},
        {{"--demo", "7"}, "--demo 7: the demo views are numbered 0 to 6; try --demo 0"},
        {{"--iterations", "1.5"},
         "--iterations 1.5: expected a whole number up to 2147483647; try --iterations 256"},
        {{"--seed", "four"},
         "--seed four: expected a whole number from -2147483648 to 2147483647; try --seed 4"},
        {{"--threads", "0"}, "--threads 0: expected 1 to 1024; try --threads 4"},
        {{"--bogus"}, "unknown option 'bogus'; see vortexa-render --help for the options"},
        {{"--size"}, "missing value after '--size'; see vortexa-render --help for the options"},
        {{"extra"},
         "unexpected argument 'extra': every value follows its option, as in --size 640x480; "
         "see vortexa-render --help"},
        {{"--seed", "1", "--seed", "2"}, "--seed given more than once; give it once"},
        {{"--view", "0,0,1", "--demo", "1"},
         "--view and --demo both choose the view; give one of them"},
        {{"--png", ""}, "--png: empty file name; give one, as in --png view.png"},
        {{"--raw", "/nonexistent-dir/x.raw"},
         "cannot write '/nonexistent-dir/x.raw': No such file or directory; check that its "
         "folder exists and that you may write there"},
        // Control characters that were typed are shown as escapes.
        {{"--size", "64\nx48"}, "--size 64\\x0ax48: expected WIDTHxHEIGHT; try --size 640x640"},
        {{"--bo\tgus"}, "unknown option 'bo\\x09gus'; see vortexa-render --help for the options"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = RunRender(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.toStdString(), std::string("vortexa-render: ") + c.line + "\n");
    }
    // The engine list comes from the engines there are.
    const Result r = RunRender({"--engine", "turbo"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("vortexa-render: --engine turbo: no such engine; the engines "
                                 "are plain"))
        << r.err.toStdString();
}

TEST(VortexaRender, HelpAndVersion) {
    const Result help = RunRender({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--iterations"));
    const Result version = RunRender({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("vortexa-render ")) << version.out.toStdString();
}

const QRegularExpression kLastLine(
    QStringLiteral("computed=(\\d+) reused=(\\d+) filled=(\\d+) seconds=\\d+\\.\\d+\\n$"));

TEST(VortexaRender, RawAndPngShowTheSameImage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString raw = dir.filePath("view.raw");
    const QString png = dir.filePath("view.png");
    const Result r = RunRender({"--size", "64x48", "--raw", raw, "--png", png, "--seed", "9"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Diagnostics go to standard error; standard output ends with the counters.
    EXPECT_TRUE(r.err.contains("DiveAllocImageBuffer: 0\n")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("DiveAllocImageBuffer"));
    EXPECT_TRUE(kLastLine.match(QString::fromUtf8(r.out)).hasMatch()) << r.out.toStdString();

    QFile rawFile(raw);
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = rawFile.readAll();
    ASSERT_EQ(bytes.size(), 64 * 48);
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.width(), 64);
    ASSERT_EQ(image.height(), 48);
    // Row 0 of the image is the bottom row of the PNG.
    for (int row = 0; row < 48; row++) {
        for (int col = 0; col < 64; col++) {
            ASSERT_EQ(image.pixelIndex(col, 47 - row), static_cast<uint8_t>(bytes[row * 64 + col]))
                << col << "," << row;
        }
    }
    // The colours: the start-up palette, then the colour-seed field's build for seed 9.
    SeedRandom(4);
    GeneratePalette();
    SeedColors(9);
    const QList<QRgb> table = image.colorTable();
    ASSERT_EQ(table.size(), 256);
    for (int k = 0; k < 256; k++) {
        ASSERT_EQ(table[k] & 0xffffffu, paletteState.palette[k] & 0xffffffu) << k;
    }
}

TEST(VortexaRender, ViewsDemosAndQuiet) {
    const struct {
        QStringList args;
        const char* counters; // "computed reused filled"
    } cases[] = {
        {{"--quiet"}, "69665 22136 159360"},
        {{"--quiet", "--engine", "plain", "--threads", "4"}, "69665 22136 159360"},
        {{"--quiet", "--demo", "3"}, "112779 33277 119580"},
        // The default view of the size, given explicitly, renders the same.
        {{"--quiet", "--view", "-2.1,-1.55,3.1"}, "69665 22136 159360"},
        // A limit below 1 makes every point count 1: one uniform rectangle after 4 corners
        // and 4 samples on each side.
        {{"--quiet", "--size", "10x10", "--iterations", "0", "--view", "5,5,1"}, "20 0 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = RunRender(c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(r.out.count('\n'), 1) << r.out.toStdString();
        const QRegularExpressionMatch m = kLastLine.match(QString::fromUtf8(r.out));
        ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
        EXPECT_EQ((m.captured(1) + ' ' + m.captured(2) + ' ' + m.captured(3)).toStdString(),
                  c.counters);
    }
}

TEST(VortexaRender, IterationsOverrideTheDemoLimitInAnyOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList variants[] = {
        {"--demo", "2", "--iterations", "300"},
        {"--iterations", "300", "--demo", "2"},
        {"--view", "-0.1831508196967185,1.091565334097969,1.916589855067125e-07", "--iterations",
         "300"},
    };
    QByteArray first;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(variants[i].join(' ').toStdString());
        const QString raw = dir.filePath(QString::number(i));
        const Result r = RunRender(QStringList(variants[i]) << "--size"
                                                            << "96x64"
                                                            << "--quiet"
                                                            << "--raw" << raw);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_EQ(bytes.size(), 96 * 64);
        if (i == 0) {
            first = bytes;
        } else {
            EXPECT_EQ(bytes, first);
        }
    }
    // Without the override the demo's own limit of 4096 gives another image.
    const QString raw = dir.filePath("own");
    ASSERT_EQ(RunRender({"--demo", "2", "--size", "96x64", "--quiet", "--raw", raw}).status, 0);
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll(), first);
}

#ifndef VORTEXA_SANITIZER // the sanitizers need far more address space than any limit here
TEST(VortexaRender, NoMemoryForTheImageFailsCleanly) {
    // 16384 x 16384 needs 256 MiB for the image; the process gets less address space.
    const Result r = RunRender({"--size", "16384x16384"}, 192u << 20);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Render refused: no memory for a 16384x16384 image\n"))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.endsWith("vortexa-render: no memory for a 16384x16384 image; try a smaller --size\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}
#endif

} // namespace
