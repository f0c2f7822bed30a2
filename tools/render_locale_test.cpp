// vortexa-render under a German locale (decimal comma): its last line and the view it records
// in a PNG are C, so a PNG written under one locale renders again under another.
#include "testing/core/locale.h"
#include "testing/gui/render_process.h"
#include "tools/render_record.h"

#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vortexa::testing::kGermanLocale;
using vortexa::testing::ReadAll;

// Before main: the renderers this test starts inherit LC_ALL and LOCPATH.
const std::string germanLocale = vortexa::testing::UseGermanLocale();

struct Outcome {
    int status; // -1 when it hung, -2 when it crashed
    QString lastLine;
    QByteArray err;
};

Outcome RenderUnder(const char* locale, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORTEXA_RENDER_PATH), args);
    const vortexa::testing::Result r = vortexa::testing::Finish(&process);
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    return {r.status, lines.isEmpty() ? QString() : lines.last(), r.err};
}

// The counters as a C locale writes them; the seconds vary from run to run.
QString Counters(const QString& lastLine) {
    static const QRegularExpression pattern(
        QStringLiteral("^(computed=\\d+ reused=\\d+ filled=\\d+) seconds=\\d+\\.\\d{3}$"));
    const QRegularExpressionMatch m = pattern.match(lastLine);
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(RenderLocale, LastLineAndRecordAreCAndReadBackAcrossLocales) {
    ASSERT_EQ(germanLocale, "");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* writer;
        const char* reader;
    } crossings[] = {{kGermanLocale, kGermanLocale}, {kGermanLocale, "C"}, {"C", kGermanLocale}};
    int n = 0;
    for (const auto& c : crossings) {
        SCOPED_TRACE(std::string("written under ") + c.writer + ", read under " + c.reader);
        const QString written = dir.filePath(QStringLiteral("w%1.png").arg(n));
        const QString again = dir.filePath(QStringLiteral("r%1.png").arg(n++));

        const Outcome made = RenderUnder(
            c.writer, {"--demo", "2", "--size", "96x64", "--seed", "7", "--png", written});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        const QString counters = Counters(made.lastLine);
        EXPECT_FALSE(counters.isEmpty()) << "last line: " << made.lastLine.toStdString();
        QImageReader reader(written);
        EXPECT_EQ(reader.text(QString::fromLatin1(kViewKey)).toStdString(),
                  "-0.18315081969671851,1.091565334097969,1.9165898550671251e-07");

        const Outcome remade = RenderUnder(c.reader, {"--from", written, "--png", again});
        ASSERT_EQ(remade.status, 0) << remade.err.toStdString();
        EXPECT_EQ(Counters(remade.lastLine), counters)
            << "last line: " << remade.lastLine.toStdString();
        const QByteArray first = ReadAll(written);
        EXPECT_FALSE(first.isEmpty());
        EXPECT_TRUE(ReadAll(again) == first) << "--from did not write the same PNG again";
    }
}

} // namespace
