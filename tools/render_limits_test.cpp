// The renderer under a thread or address-space limit: it renders with the workers the system
// allows, or on one thread, and gives the same bytes as without a limit.
#include "testing/gui/render_process.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vortexa::testing::ReadAll;

struct Limit {
    const char* name;
    int resource; // RLIMIT_AS or RLIMIT_NPROC
    rlim_t value; // bytes or processes
    const char* threads;
    const char* line; // a fallback line stderr must hold, or nullptr when any may come
};

// Runs vortexa-render under the limit; for a process limit as the unprivileged user nobody,
// since the limit does not bind root.
vortexa::testing::Result RunLimited(const Limit& limit, const QStringList& args) {
    QProcess process;
    process.setChildProcessModifier([limit] {
        if (limit.resource == RLIMIT_NPROC && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(126);
        }
        const rlimit value{limit.value, limit.value};
        setrlimit(limit.resource, &value);
    });
    process.start(QStringLiteral(VORTEXA_RENDER_PATH), args);
    return vortexa::testing::Finish(&process);
}

TEST(RenderLimits, FewerWorkersOrOneThreadGiveTheSameBytes) {
#ifdef VORTEXA_SANITIZER
    GTEST_SKIP() << "the sanitizers need far more address space and threads than these limits";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // World-writable, so that the unprivileged runs can write their images here.
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    const QString whole = dir.filePath("whole.raw");
    const QStringList view = {"--demo", "1", "--size", "320x240", "--quiet"};
    ASSERT_EQ(vortexa::testing::RunRender(view + QStringList{"--raw", whole}).status, 0);
    const QByteArray expected = ReadAll(whole);
    ASSERT_EQ(expected.size(), 320 * 240);

    const Limit limits[] = {
        {"address space 120 MiB, 16 threads", RLIMIT_AS, rlim_t{120} << 20, "16", nullptr},
        {"address space 160 MiB, 64 threads", RLIMIT_AS, rlim_t{160} << 20, "64", nullptr},
        {"address space 400 MiB, 16 threads", RLIMIT_AS, rlim_t{400} << 20, "16", nullptr},
        {"4 processes, 16 threads", RLIMIT_NPROC, 4, "16", "render threads could be started"},
        {"1 process, 4 threads", RLIMIT_NPROC, 1, "4", "No render thread could be started"},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        if (limit.resource == RLIMIT_NPROC && geteuid() != 0) {
            std::printf("skipped '%s': a process limit needs root to run as another user\n",
                        limit.name);
            continue;
        }
        const QString raw = dir.filePath(QString::fromLatin1(limit.name).replace(' ', '_'));
        const vortexa::testing::Result r =
            RunLimited(limit, view + QStringList{"--threads", limit.threads, "--raw", raw});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ReadAll(raw), expected);
        if (limit.line != nullptr) {
            EXPECT_TRUE(r.err.contains(limit.line)) << r.err.toStdString();
        }
        // Whatever the limit left, stderr holds at most the one line that says so.
        EXPECT_LE(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

} // namespace
