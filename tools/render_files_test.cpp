// vortexa-render's output files, on real files in a temporary folder: each written whole or
// not at all, never one output over another, every failure reported, and a file the user had
// left as it was by a failure, a signal or a kill.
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
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using render_testing::ReadAll;

struct Result {
    int status; // exit code; -1 when it hung, -2 when a signal ended it
    QByteArray out;
    QByteArray err;
};

// The program in a folder of its own, so relative names mean something; with default signal
// dispositions (whatever ran the tests), and a file-size limit when one is given.
std::unique_ptr<QProcess> Start(const QString& folder, const QStringList& args,
                                rlim_t fileSize = 0) {
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folder);
    process->setChildProcessModifier([fileSize] {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGXFSZ}) {
            signal(sig, SIG_DFL);
        }
        if (fileSize != 0) {
            const rlimit limit{fileSize, fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    process->start(QStringLiteral(VORTEXA_RENDER_PATH), args);
    return process;
}

Result Finish(QProcess* process) {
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

Result RunIn(const QString& folder, const QStringList& args, rlim_t fileSize = 0) {
    return Finish(Start(folder, args, fileSize).get());
}

void Write(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Everything a folder holds, hidden names and subfolders too: links with their text, files
// with their permission bits, size and digest.
void Walk(const std::string& folder, const std::string& prefix,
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

std::map<std::string, std::string> Snapshot(const QString& folder) {
    std::map<std::string, std::string> entries;
    Walk(QFile::encodeName(folder).toStdString(), "", &entries);
    return entries;
}

// The same render, --size 24x16 --seed 5, written once to compare with.
struct Reference {
    QByteArray png;
    QByteArray raw;
};

const Reference& TheReference() {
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

void MakeFixture(Fixture* f) {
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

const char kFull[] = "vortexa-render: writing '/dev/full' failed: No space left on device; check "
                     "the free space there\n";

// A full disk is reported, with exit 1 and one line, and no file the user had changes.
TEST(RenderFiles, AFullDiskFailsAndLeavesEveryFileAsItWas) {
    const QStringList cases[] = {
        {"--size", "64x64", "--png", "/dev/full"},
        {"--size", "64x64", "--raw", "/dev/full"},
        // So small that it stays in a buffer until the file is closed.
        {"--size", "1x1", "--raw", "/dev/full"},
        {"--size", "1x1", "--png", "/dev/full"},
        // The other output is whole by then, but must not replace the file it names.
        {"--size", "64x64", "--png", "/dev/full", "--raw", "keep.raw"},
        {"--size", "64x64", "--raw", "/dev/full", "--png", "keep.png"},
        {"--size", "64x64", "--raw", "/dev/full", "--png", "new.png"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Fixture f;
        MakeFixture(&f);
        const auto before = Snapshot(f.dir.path());
        const Result r = RunIn(f.dir.path(), QStringList(args) << "--quiet");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.toStdString(), kFull);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
    // The last line lost on a full disk is a failure too.
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(VORTEXA_RENDER_PATH), {"--size", "8x8", "--quiet"});
    const Result r = Finish(&process);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.toStdString(), "vortexa-render: writing the standard output failed: No space "
                                   "left on device; check where it goes\n");
}

// Exit 2 before anything is written when two outputs name one file, however it is spelled.
TEST(RenderFiles, TwoOutputsNamingOneFileAreRefused) {
    const struct {
        const char* png;
        const char* raw;
    } same[] = {
        {"keep.png", "keep.png"},
        {"new.png", "new.png"}, // not there yet
        {"./new.png", "new.png"},
        {"link.png", "keep.png"}, // a link to the other
        {"sub/../keep.png", "keep.png"},
        // deeplink/.. is sub, not this folder.
        {"deeplink/../new.png", "sub/new.png"},
        {"hard.png", "keep.png"},          // the same inode under two names
        {"dangling.png", "sub/fresh.png"}, // a link to a name not there yet
        {"chain.raw", "sub/target.raw"},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(std::string(c.png) + " " + c.raw);
        Fixture f;
        MakeFixture(&f);
        const auto before = Snapshot(f.dir.path());
        const Result r = RunIn(f.dir.path(), {"--quiet", "--png", c.png, "--raw", c.raw});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
    Fixture f;
    MakeFixture(&f);
    const Result r = RunIn(f.dir.path(), {"--png", "./link.png", "--raw", "keep.png"});
    EXPECT_EQ(r.err.toStdString(), "vortexa-render: --png './link.png' and --raw 'keep.png' name "
                                   "the same file; give each output a file of its own\n");

    // Names that only look alike are different files; /dev/null takes both.
    const struct {
        const char* png;
        const char* raw;
    } different[] = {
        {"deeplink/../new.png", "new.png"},
        {"new.png", "sub/new.png"},
        {"/dev/null", "/dev/null"},
    };
    for (const auto& c : different) {
        SCOPED_TRACE(std::string(c.png) + " " + c.raw);
        Fixture g;
        MakeFixture(&g);
        const Result ok = RunIn(g.dir.path(), {"--quiet", "--png", c.png, "--raw", c.raw});
        EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    }
}

// Any output that cannot be written ends the run before a file is touched; a write that fails
// later leaves the files as they were too.
TEST(RenderFiles, AFailingOutputLeavesEveryFileAsItWas) {
    const struct {
        QStringList args;
        int status;
        const char* says;
        rlim_t fileSize;
    } cases[] = {
        {{"--from", "keep.png", "--png", "keep.png", "--raw", "no-such-folder/x.raw"},
         2,
         "cannot write 'no-such-folder/x.raw': No such file or directory",
         0},
        {{"--png", "keep.png", "--raw", "keep.png/x.raw"}, 2, "Not a directory", 0},
        {{"--raw", "keep.raw", "--png", "sub"}, 2, "cannot write 'sub': Is a directory", 0},
        {{"--raw", "keep.raw", "--png", "deeplink/"}, 2, "Is a directory", 0},
        // Over the file-size limit: the second file written fails, the first is not renamed.
        {{"--size", "200x200", "--raw", "keep.raw", "--png", "keep.png"},
         1,
         "writing 'keep.raw' failed: File too large; raise the file-size limit (ulimit -f) or "
         "try a smaller --size\n",
         30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Fixture f;
        MakeFixture(&f);
        const auto before = Snapshot(f.dir.path());
        const Result r = RunIn(f.dir.path(), QStringList(c.args) << "--quiet", c.fileSize);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.startsWith("vortexa-render: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
}

// A file is replaced whole: an existing one keeps its permission bits, a link keeps its text
// and its final target gets the image, and --from F --png F gives F again.
TEST(RenderFiles, OutputsReplaceTheFileTheyName) {
    const Reference& ref = TheReference();
    ASSERT_FALSE(ref.png.isEmpty());
    const QStringList render = {"--size", "24x16", "--seed", "5", "--quiet"};
    const struct {
        QStringList args;
        const char* file; // where the image must be
        bool png;         // the PNG, or the raw bytes
    } cases[] = {
        {render + QStringList{"--png", "keep.png"}, "keep.png", true},
        {render + QStringList{"--raw", "keep.raw"}, "keep.raw", false},
        {render + QStringList{"--raw", "link.raw"}, "sub/target.raw", false},
        {render + QStringList{"--raw", "chain.raw"}, "sub/target.raw", false},
        {render + QStringList{"--png", "dangling.png"}, "sub/fresh.png", true},
        {render + QStringList{"--png", "deeplink/../new.png"}, "sub/new.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Fixture f;
        MakeFixture(&f);
        auto expected = Snapshot(f.dir.path());
        const Result r = RunIn(f.dir.path(), c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ReadAll(f.path(c.file)), c.png ? ref.png : ref.raw);
        // Everything else as it was: the links, no temporary file. The file replaced keeps its
        // permission bits, a new one has those of any new file.
        auto after = Snapshot(f.dir.path());
        const mode_t mask = umask(0);
        umask(mask);
        const std::string mode =
            expected.count(c.file) ? expected[c.file].substr(0, 9) : "file " + Mode(0666 & ~mask);
        EXPECT_EQ(after[c.file].substr(0, 9), mode);
        expected.erase(c.file);
        after.erase(c.file);
        // Another hard link to a file replaced keeps what it had: not asked here.
        expected.erase("hard.png");
        after.erase("hard.png");
        EXPECT_EQ(after, expected);
    }

    // Rendered again in place, byte for byte, through the name or a link to it.
    for (const char* name : {"keep.png", "link.png"}) {
        SCOPED_TRACE(name);
        Fixture f;
        MakeFixture(&f);
        const auto before = Snapshot(f.dir.path());
        const Result r = RunIn(f.dir.path(), {"--from", name, "--png", name, "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
}

// Reads a FIFO until the writer closes it (or the watchdog ends the wait).
QByteArray Drain(int fd) {
    QByteArray bytes;
    for (int waits = 0; waits < 600;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) == 0) {
            waits++;
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
        } else if (n == 0 || errno != EAGAIN) {
            break;
        }
    }
    return bytes;
}

// A FIFO, a device or standard output is written in place and stays what it is.
TEST(RenderFiles, FilesThatAreNotRegularAreWrittenInPlace) {
    const Reference& ref = TheReference();
    const QStringList render = {"--size", "24x16", "--seed", "5", "--quiet"};
    for (const char* option : {"--png", "--raw"}) {
        SCOPED_TRACE(option);
        Fixture f;
        MakeFixture(&f);
        const QByteArray fifo = QFile::encodeName(f.path("pipe"));
        ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
        // Open before the program, so its open does not wait; it then sees a reader.
        const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        auto process = Start(f.dir.path(), render + QStringList{option, "pipe"});
        const QByteArray bytes = Drain(reader);
        close(reader);
        const Result r = Finish(process.get());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(bytes, std::strcmp(option, "--png") == 0 ? ref.png : ref.raw);
        struct stat info {};
        ASSERT_EQ(lstat(fifo.constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    // Standard output, a pipe or a file (appended to or not): the image, then the last line,
    // never one over the other.
    const struct {
        const char* name;
        const char* file; // standard output goes there, nullptr: a pipe
        QIODevice::OpenMode mode;
        QByteArray before; // what the file holds before
    } outputs[] = {
        {"/dev/stdout", nullptr, {}, {}},
        {"/dev/stdout", "out", QIODevice::Truncate, "old"},
        {"/dev/fd/1", "out", QIODevice::Append, "old"},
        {"/proc/self/fd/1", "out", QIODevice::Append, ""},
    };
    for (const auto& c : outputs) {
        SCOPED_TRACE(std::string(c.name) + (c.file ? " to a file" : " to a pipe"));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess process;
        if (c.file != nullptr) {
            Write(dir.filePath(c.file), c.before);
            process.setStandardOutputFile(dir.filePath(c.file), c.mode);
        }
        process.start(QStringLiteral(VORTEXA_RENDER_PATH), render + QStringList{"--raw", c.name});
        Result r = Finish(&process);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        if (c.file != nullptr) {
            r.out = ReadAll(dir.filePath(c.file));
            if (c.mode == QIODevice::Append) {
                ASSERT_TRUE(r.out.startsWith(c.before));
                r.out.remove(0, c.before.size());
            }
        }
        EXPECT_EQ(r.out.left(ref.raw.size()), ref.raw);
        EXPECT_TRUE(r.out.mid(ref.raw.size()).startsWith("computed=")) << r.out.toStdString();
    }
}

// Killed during a long render: the files named as outputs are as they were.
TEST(RenderFiles, AKilledRenderLeavesTheOldFilesWhole) {
    Fixture f;
    MakeFixture(&f);
    const auto before = Snapshot(f.dir.path());
    auto process = Start(f.dir.path(), {"--demo", "2", "--size", "4096x4096", "--png", "keep.png",
                                        "--raw", "link.raw"});
    // The image is allocated once every file is checked and opened: the render has begun.
    process->setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("DiveAllocImageBuffer") && process->waitForReadyRead(30000)) {
        err += process->readAllStandardError();
    }
    ASSERT_TRUE(err.contains("DiveAllocImageBuffer")) << err.toStdString();
    ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
    EXPECT_EQ(Finish(process.get()).status, -2);
    EXPECT_EQ(Snapshot(f.dir.path()), before);
}

// A signal while the files are written: what the user had stays, and where the process can
// still clean up, no temporary file is left.
TEST(RenderFiles, ASignalWhileWritingLeavesTheOldFiles) {
    const struct {
        int signal; // 0: the FIFO's reader goes away (SIGPIPE)
        bool cleansUp;
    } cases[] = {{SIGINT, true},  {SIGTERM, true}, {SIGHUP, true},
                 {SIGABRT, true}, {0, true},       {SIGKILL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        Fixture f;
        MakeFixture(&f);
        const QByteArray fifo = QFile::encodeName(f.path("pipe"));
        ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
        const auto before = Snapshot(f.dir.path());
        int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // The PNG's temporary file is written first; the raw bytes then fill the FIFO no one
        // reads, and the program waits there.
        auto process = Start(
            f.dir.path(), {"--size", "640x640", "--quiet", "--png", "keep.png", "--raw", "pipe"});
        bool temporary = false;
        for (int waits = 0; waits < 400 && !temporary && process->state() != QProcess::NotRunning;
             waits++) {
            process->waitForFinished(50);
            for (const auto& [name, what] : Snapshot(f.dir.path())) {
                temporary = temporary || !before.count(name);
            }
        }
        EXPECT_TRUE(temporary) << "no temporary file appeared";
        if (c.signal == 0) {
            close(reader);
            reader = -1;
        } else {
            ::kill(static_cast<pid_t>(process->processId()), c.signal);
        }
        EXPECT_EQ(Finish(process.get()).status, -2);
        if (reader >= 0) {
            close(reader);
        }
        auto after = Snapshot(f.dir.path());
        if (!c.cleansUp) {
            std::erase_if(after, [&](const auto& entry) { return !before.count(entry.first); });
        }
        EXPECT_EQ(after, before);
    }
}

} // namespace
