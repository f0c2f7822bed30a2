// vortexa-render --png records its render in the PNG's text, and --from renders it again.
#include "testing/gui/render_process.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using vortexa::testing::ReadAll;
using vortexa::testing::Result;
using vortexa::testing::RunRender;

// The same doubles, bit for bit (-0 and 0 differ).
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RenderFrom, PngRecordsTheRenderAndFromRepeatsItByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QStringList args;
        const char* view;       // the recorded text
        double x, y, range;     // what it must read back as
        const char* iterations; // recorded texts
        const char* size;
        const char* seed;
    } cases[] = {
        // The default view: the y start is computed, so only 17 digits carry it exactly.
        {{"--size", "64x48"},
         "-2.1000000000000001,-1.1625000000000001,3.1000000000000001",
         -2.1,
         ((-3.1) * 48 / 64) / 2.0,
         3.1,
         "256",
         "64x48",
         "startup"},
        {{"--demo", "2", "--size", "96x64", "--seed", "7"},
         "-0.18315081969671851,1.091565334097969,1.9165898550671251e-07",
         -0.1831508196967185,
         1.091565334097969,
         1.916589855067125e-07,
         "4096",
         "96x64",
         "7"},
        // Negative zero, the smallest subnormal range, a limit below 1, a negative seed.
        {{"--view", "0.1,-0,5e-324", "--iterations", "0", "--size", "7x3", "--seed", "-5"},
         "0.10000000000000001,-0,4.9406564584124654e-324",
         0.1,
         -0.0,
         5e-324,
         "0",
         "7x3",
         "-5"},
        {{"--demo", "5", "--iterations", "300", "--size", "1x1"},
         nullptr,
         0,
         0,
         0,
         "300",
         "1x1",
         "startup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString first = dir.filePath("first.png");
        const QString again = dir.filePath("again.png");
        const QString firstRaw = dir.filePath("first.raw");
        const QString againRaw = dir.filePath("again.raw");
        Result r = RunRender(QStringList(c.args) << "--quiet"
                                                 << "--png" << first << "--raw" << firstRaw);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();

        const QImage recorded(first);
        ASSERT_FALSE(recorded.isNull());
        if (c.view != nullptr) {
            EXPECT_EQ(recorded.text("Vortexa-View").toStdString(), c.view);
            const QStringList parts = recorded.text("Vortexa-View").split(',');
            ASSERT_EQ(parts.size(), 3);
            EXPECT_TRUE(SameBits(std::strtod(parts[0].toLatin1().constData(), nullptr), c.x));
            EXPECT_TRUE(SameBits(std::strtod(parts[1].toLatin1().constData(), nullptr), c.y));
            EXPECT_TRUE(SameBits(std::strtod(parts[2].toLatin1().constData(), nullptr), c.range));
        }
        EXPECT_EQ(recorded.text("Vortexa-Iterations").toStdString(), c.iterations);
        EXPECT_EQ(recorded.text("Vortexa-Size").toStdString(), c.size);
        EXPECT_EQ(recorded.text("Vortexa-Seed").toStdString(), c.seed);
        EXPECT_FALSE(recorded.text("Software").isEmpty());

        r = RunRender({"--from", first, "--quiet", "--png", again, "--raw", againRaw});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QImage repeated(again);
        ASSERT_FALSE(repeated.isNull());
        ASSERT_EQ(repeated.format(), QImage::Format_Indexed8);
        ASSERT_EQ(repeated.size(), recorded.size());
        EXPECT_EQ(repeated.colorTable(), recorded.colorTable());
        for (int y = 0; y < recorded.height(); y++) {
            ASSERT_EQ(std::memcmp(repeated.constScanLine(y), recorded.constScanLine(y),
                                  static_cast<size_t>(recorded.width())),
                      0)
                << "row " << y;
        }
        EXPECT_EQ(ReadAll(againRaw), ReadAll(firstRaw));
        // Same pixels, palette and text: the very same file.
        EXPECT_EQ(ReadAll(again), ReadAll(first));
    }
}

TEST(RenderFrom, SizeIterationsAndSeedOverrideTheRecord) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("source.png");
    ASSERT_EQ(
        RunRender({"--demo", "3", "--size", "80x60", "--seed", "11", "--quiet", "--png", source})
            .status,
        0);
    const QString recordedView = QImage(source).text("Vortexa-View");
    ASSERT_FALSE(recordedView.isEmpty());
    const QStringList common = {"--view", recordedView, "--quiet"};
    const struct {
        QStringList extra;    // given with --from
        QStringList expected; // the direct render that must come out, beside the view
    } cases[] = {
        {{"--size", "40x50"}, {"--size", "40x50", "--iterations", "256", "--seed", "11"}},
        {{"--iterations", "77"}, {"--size", "80x60", "--iterations", "77", "--seed", "11"}},
        {{"--seed", "3"}, {"--size", "80x60", "--iterations", "256", "--seed", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        const QString viaFrom = dir.filePath("from.png");
        const QString direct = dir.filePath("direct.png");
        Result r = RunRender(QStringList{"--from", source, "--quiet", "--png", viaFrom} + c.extra);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        r = RunRender(common + c.expected + QStringList{"--png", direct});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ReadAll(viaFrom), ReadAll(direct));
    }
}

// A PNG with the given text keys over a small image.
void WritePng(const QString& path, const QList<std::pair<const char*, const char*>>& text) {
    QImage image(4, 3, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 0)});
    image.fill(0);
    for (const auto& [key, value] : text) {
        image.setText(key, value);
    }
    ASSERT_TRUE(image.save(path, "PNG"));
}

TEST(RenderFrom, FilesWithoutAGoodRecordAndConflictsExitWith2) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<std::pair<const char*, const char*>> good = {{"Vortexa-View", "-2.1,-1.5,3.1"},
                                                             {"Vortexa-Iterations", "256"},
                                                             {"Vortexa-Size", "4x3"},
                                                             {"Vortexa-Seed", "startup"}};
    // The well-formed fixture renders, so each refusal below is due to its one flaw.
    const QString fine = dir.filePath("fine.png");
    WritePng(fine, good);
    ASSERT_EQ(RunRender({"--from", fine, "--quiet"}).status, 0);
    // Qt keeps a text over 40 characters compressed (zTXt): PNGs written so still render.
    const QString longView = dir.filePath("long.png");
    WritePng(longView, {{"Vortexa-View", "-0.18315081969671851,1.091565334097969,1.9e-07"},
                        {"Vortexa-Iterations", "256"},
                        {"Vortexa-Size", "4x3"},
                        {"Vortexa-Seed", "startup"}});
    ASSERT_TRUE(ReadAll(longView).contains("zTXtVortexa-View"));
    const Result fromLong =
        RunRender({"--from", longView, "--quiet", "--png", dir.filePath("again.png")});
    EXPECT_EQ(fromLong.status, 0) << fromLong.err.toStdString();
    EXPECT_EQ(QImage(dir.filePath("again.png")).text("Vortexa-View").toStdString(),
              "-0.18315081969671851,1.091565334097969,1.9000000000000001e-07");

    const struct {
        const char* name;
        const char* key; // replaced (value) or left out (nullptr value)
        const char* value;
        const char* says; // part of the message
    } flaws[] = {
        {"no view", "Vortexa-View", nullptr, "no Vortexa-View text"},
        {"no limit", "Vortexa-Iterations", nullptr, "no Vortexa-Iterations text"},
        {"no size", "Vortexa-Size", nullptr, "no Vortexa-Size text"},
        {"no seed", "Vortexa-Seed", nullptr, "no Vortexa-Seed text"},
        {"two numbers", "Vortexa-View", "1,2", "Vortexa-View is '1,2'"},
        {"nan", "Vortexa-View", "nan,0,1", "Vortexa-View is 'nan,0,1'"},
        {"fraction", "Vortexa-Iterations", "1.5", "Vortexa-Iterations is '1.5'"},
        {"zero width", "Vortexa-Size", "0x3", "Vortexa-Size is '0x3'"},
        {"too wide", "Vortexa-Size", "16385x3", "Vortexa-Size is '16385x3'"},
        {"word seed", "Vortexa-Seed", "four", "Vortexa-Seed is 'four'"},
        // Keys the fixture lacks are added.
        {"one palette word", "Vortexa-Palette", "01000000", "Vortexa-Palette is '01000000'"},
        {"palette of words", "Vortexa-Palette", "red green blue", "expected 256 words"},
        {"newer form", "Vortexa-Record-Version", "3", "a record of a newer Vortexa"},
    };
    const QString out = dir.filePath("never.png");
    const auto expectRefusal = [&](const QStringList& args, const char* says) {
        const Result r = RunRender(QStringList(args) << "--png" << out);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("vortexa-render: ")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        QFile::remove(out);
    };
    for (const auto& flaw : flaws) {
        SCOPED_TRACE(flaw.name);
        QList<std::pair<const char*, const char*>> text;
        bool replaced = false;
        for (const auto& entry : good) {
            if (std::strcmp(entry.first, flaw.key) != 0) {
                text.append(entry);
            } else {
                replaced = true;
                if (flaw.value != nullptr) {
                    text.append(std::pair{flaw.key, flaw.value});
                }
            }
        }
        if (!replaced) {
            text.append(std::pair{flaw.key, flaw.value});
        }
        const QString path = dir.filePath(QStringLiteral("flawed.png"));
        WritePng(path, text);
        expectRefusal({"--from", path}, flaw.says);
    }

    // Damage that a PNG reader would only warn about, or print its own lines for.
    const QByteArray fineBytes = ReadAll(fine);
    const auto damaged = [&](const char* name, QByteArray bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray badCrc = fineBytes;
    badCrc[fineBytes.indexOf("tEXt") + 6] = 'x';
    const QString badCrcPath = damaged("crc.png", badCrc);
    const QString cutPath = damaged("cut.png", fineBytes.left(fineBytes.indexOf("IDAT") - 20));

    const QString fifo = dir.filePath("fifo.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile notPng(dir.filePath("text.png"));
    ASSERT_TRUE(notPng.open(QIODevice::WriteOnly));
    notPng.write("not an image\n");
    notPng.close();
    const struct {
        QStringList args;
        const char* says;
    } others[] = {
        {{"--from", dir.filePath("missing.png")}, "no such file"},
        {{"--from", dir.path()}, "not a regular file (a folder, a FIFO or a device)"},
        {{"--from", fifo}, "not a regular file"}, // a reader would wait for a writer for ever
        {{"--from", "/dev/zero"}, "not a regular file"},
        {{"--from", notPng.fileName() + "/inside.png"}, "Not a directory"},
        {{"--from", notPng.fileName()}, "not a readable PNG"},
        {{"--from", badCrcPath}, "not a readable PNG image (a bad CRC in a tEXt chunk at byte "},
        {{"--from", cutPath}, "not a readable PNG image (a tEXt chunk cut short at byte "},
        {{"--from", fine, "--view", "0,0,1"}, "--from and --view"},
        {{"--demo", "1", "--from", fine}, "--from and --demo"},
        {{"--from", fine, "--from", fine}, "--from given more than once"},
        {{"--from", ""}, "--from: empty file name"},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        expectRefusal(c.args, c.says);
    }
    // A file its reader may not read (write-only for everyone, root included) says why.
    const char* writeOnly = "/proc/sys/vm/drop_caches";
    if (access(writeOnly, F_OK) == 0 && access(writeOnly, R_OK) != 0) {
        expectRefusal({"--from", writeOnly}, "not a readable PNG image (Permission denied)");
    }
}

// A palette recorded beside the seed (the program's after right clicks) is the palette of the
// render: the PNG's colour table, and recorded again; older files keep their seed's palette.
TEST(RenderFrom, ARecordedPaletteColoursTheRender) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString words;
    QList<QRgb> colours;
    for (int k = 0; k < 256; k++) {
        const uint32_t word = k == 255 ? 0u : 0x01000000u | ((k * 0x010307u) & 0xffffffu);
        words += QString::asprintf(k == 0 ? "%08x" : " %08x", word);
        colours.append(qRgb((word >> 16) & 0xff, (word >> 8) & 0xff, word & 0xff));
    }
    const QByteArray wordBytes = words.toLatin1();
    const QString source = dir.filePath("own.png");
    WritePng(source, {{"Vortexa-View", "-2.1,-1.5,3.1"},
                      {"Vortexa-Iterations", "256"},
                      {"Vortexa-Size", "40x30"},
                      {"Vortexa-Seed", "6"},
                      {"Vortexa-Palette", wordBytes.constData()},
                      {"Vortexa-Record-Version", "2"}});
    const QString out = dir.filePath("out.png");
    Result r = RunRender({"--from", source, "--quiet", "--png", out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage rendered(out);
    ASSERT_EQ(rendered.format(), QImage::Format_Indexed8);
    EXPECT_EQ(rendered.colorTable(), colours);
    EXPECT_EQ(rendered.text("Vortexa-Palette"), words);
    EXPECT_EQ(rendered.text("Vortexa-Seed"), QStringLiteral("6"));
    // Rendered again from its own output: the very same file.
    const QString again = dir.filePath("again.png");
    r = RunRender({"--from", out, "--quiet", "--png", again});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadAll(again), ReadAll(out));
    // --seed asks for the seed's own palette instead, which needs no palette text.
    const QString seeded = dir.filePath("seeded.png");
    const QString direct = dir.filePath("direct.png");
    ASSERT_EQ(RunRender({"--from", source, "--seed", "6", "--quiet", "--png", seeded}).status, 0);
    ASSERT_EQ(RunRender({"--view", "-2.1,-1.5,3.1", "--size", "40x30", "--seed", "6", "--quiet",
                         "--png", direct})
                  .status,
              0);
    EXPECT_EQ(ReadAll(seeded), ReadAll(direct));
    EXPECT_TRUE(QImage(seeded).text("Vortexa-Palette").isEmpty());
}

TEST(RenderFrom, FromAndPngMayNameTheSameFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("view.png");
    ASSERT_EQ(RunRender({"--demo", "4", "--size", "50x40", "--quiet", "--png", path}).status, 0);
    const QByteArray before = ReadAll(path);
    const Result r = RunRender({"--from", path, "--quiet", "--png", path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadAll(path), before);
}

} // namespace
