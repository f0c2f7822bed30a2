// Test support for the files vortexa-render writes: the program run in a folder of its own,
// a folder of files a user had, and a snapshot of everything a folder holds.
#pragma once

#include "tools/render_process_testing.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vortexa::testing {

// Result (render_process_testing.h): status -1 when it hung, -2 when a signal ended it.

// The program in a folder of its own, so relative names mean something; with default signal
// dispositions (whatever ran the tests), a file-size limit when one is given, and as another
// user when one is given (this takes root).
inline std::unique_ptr<QProcess> Start(const QString& folder, const QStringList& args,
                                       rlim_t fileSize = 0, uid_t user = 0) {
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folder);
    process->setChildProcessModifier([fileSize, user] {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGXFSZ}) {
            signal(sig, SIG_DFL);
        }
        if (fileSize != 0) {
            const rlimit limit{fileSize, fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(125);
        }
    });
    process->start(QStringLiteral(VORTEXA_RENDER_PATH), args);
    return process;
}

inline Result Finish(QProcess* process) {
    // Watchdog: a hang fails the case instead of the suite.
    if (!process->waitForFinished(60000)) {
        process->kill();
        process->waitForFinished(5000);
        ADD_FAILURE() << "vortexa-render did not finish: "
                      << process->arguments().join(' ').toStdString();
        return {-1, {}, {}};
    }
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2,
            process->readAllStandardOutput(), process->readAllStandardError()};
}

inline Result RunIn(const QString& folder, const QStringList& args, rlim_t fileSize = 0,
                    uid_t user = 0) {
    return Finish(Start(folder, args, fileSize, user).get());
}

inline void Write(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

inline std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Everything a folder holds, hidden names and subfolders too: links with their text, files
// with their permission bits, size and digest.
inline void Walk(const std::string& folder, const std::string& prefix,
                 std::map<std::string, std::string>* entries) {
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
        std::string& what = (*entries)[prefix + name];
        if (S_ISLNK(info.st_mode)) {
            char text[4096];
            const ssize_t n = readlink(path.c_str(), text, sizeof text);
            what = "link " + std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISFIFO(info.st_mode)) {
            what = "fifo";
        } else if (S_ISDIR(info.st_mode)) {
            what = "folder";
            Walk(path, prefix + name + "/", entries);
        } else {
            const QByteArray bytes = ReadAll(QString::fromStdString(path));
            what = "file " + Mode(info.st_mode) + " " + std::to_string(bytes.size()) + " " +
                   QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
        }
    }
    closedir(dir);
}

inline std::map<std::string, std::string> Snapshot(const QString& folder) {
    std::map<std::string, std::string> entries;
    Walk(QFile::encodeName(folder).toStdString(), "", &entries);
    return entries;
}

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
