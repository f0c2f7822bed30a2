// vortexa-render at the edges of what it accepts: every view of finite numbers, any limit and
// every size in range renders to the end (exit 0, the counters line, a raw file of the size),
// whatever the coordinates become on the way (infinite, not a number, subnormal).
#include "testing/gui/render_process.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using vortexa::testing::ReadAll;
using vortexa::testing::Result;
using vortexa::testing::RunRender;

TEST(VortexaRenderExtremes, EveryAcceptedViewRendersToTheEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QStringList args;
        int width, height;
    } cases[] = {
        // Coordinates overflow to infinity and to not-a-number across the image.
        {{"--view", "-1e308,-1e308,1.7e308", "--size", "33x17"}, 33, 17},
        {{"--view", "1e308,1e308,1e308", "--size", "5x5"}, 5, 5},
        // A pitch below the smallest normal number, and a range of zero.
        {{"--view", "-0.75,0.1,1e-310", "--size", "16x16"}, 16, 16},
        {{"--view", "-0.75,0.1,0", "--size", "16x16"}, 16, 16},
        {{"--view", "-0,-0,-3", "--size", "20x12"}, 20, 12},
        // Limits: negative, zero, beyond 16 bits, the largest.
        {{"--iterations", "-5", "--size", "24x24"}, 24, 24},
        {{"--iterations", "65536", "--size", "24x24"}, 24, 24},
        {{"--iterations", "2147483647", "--size", "24x24"}, 24, 24},
        {{"--iterations", "-2147483648", "--size", "24x24"}, 24, 24},
        // The thinnest images, at both ends of the size range.
        {{"--size", "1x1"}, 1, 1},
        {{"--size", "16384x1"}, 16384, 1},
        {{"--size", "1x16384"}, 1, 16384},
        {{"--size", "3x2", "--demo", "6"}, 3, 2},
        {{"--seed", "-2147483648", "--size", "8x8"}, 8, 8},
    };
    const QRegularExpression last(
        QStringLiteral("computed=\\d+ reused=\\d+ filled=\\d+ seconds=\\d+\\.\\d+\\n$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString raw = dir.filePath(QStringLiteral("out.raw"));
        for (const char* engine : {"plain", "fast"}) {
            SCOPED_TRACE(engine);
            const Result r =
                RunRender(QStringList(c.args) << "--quiet"
                                              << "--engine" << engine << "--raw" << raw);
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_TRUE(last.match(QString::fromUtf8(r.out)).hasMatch()) << r.out.toStdString();
            EXPECT_EQ(ReadAll(raw).size(), qsizetype(c.width) * c.height);
        }
    }
}

} // namespace
