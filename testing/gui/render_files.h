// Test support for the files vortexa-render writes: the same render written once to compare
// with, and a folder of files a user had.
#pragma once

#include "testing/gui/files.h"
#include "testing/gui/render_process.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vortexa::testing {

// The same render, --size 24x16 --seed 5, written once to compare with.
struct Reference {
    QByteArray png;
    QByteArray raw;
};

inline const Reference& TheReference() {
    static const Reference reference = [] {
        QTemporaryDir dir;
        EXPECT_TRUE(dir.isValid());
        const Result r = RunIn(dir.path(), {"--size", "24x16", "--seed", "5", "--quiet", "--png",
                                            "ref.png", "--raw", "ref.raw"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return Reference{ReadAll(dir.filePath("ref.png")), ReadAll(dir.filePath("ref.raw"))};
    }();
    return reference;
}

// A folder with files a user had: a PNG of the renderer (so --from reads it), a raw file,
// a subfolder, links to a file, to a folder and to a name not there yet, a hard link.
struct Fixture {
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

inline void MakeFixture(Fixture* f) {
    ASSERT_TRUE(f->dir.isValid());
    const Result r =
        RunIn(f->dir.path(), {"--size", "32x24", "--demo", "4", "--quiet", "--png", "keep.png"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(chmod(QFile::encodeName(f->path("keep.png")).constData(), 0640), 0);
    Write(f->path("keep.raw"), QByteArray(5000, 'k'), 0600);
    ASSERT_TRUE(QDir(f->dir.path()).mkpath(QStringLiteral("sub/deeper")));
    Write(f->path("sub/target.raw"), QByteArray("old target"));
    for (const auto& [text, name] :
         {std::pair{"keep.png", "link.png"}, std::pair{"sub/target.raw", "link.raw"},
          std::pair{"link.raw", "chain.raw"}, // a link to a link
          std::pair{"sub/deeper", "deeplink"}, std::pair{"sub/fresh.png", "dangling.png"}}) {
        ASSERT_EQ(symlink(text, QFile::encodeName(f->path(name)).constData()), 0) << name;
    }
    ASSERT_EQ(::link(QFile::encodeName(f->path("keep.png")).constData(),
                     QFile::encodeName(f->path("hard.png")).constData()),
              0);
}

} // namespace vortexa::testing
