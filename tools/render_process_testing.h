// Test support: runs the vortexa-render program itself, with a watchdog, and reads its files.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace vortexa::testing {

struct Result {
    int status; // exit code; -1 when it hung, -2 when it crashed
    QByteArray out;
    QByteArray err;
};

// addressSpace (bytes, 0 for none) limits the program's address space, to make it run short
// of memory.
inline Result RunRender(const QStringList& args, rlim_t addressSpace = 0) {
    QProcess process;
    if (addressSpace != 0) {
        process.setChildProcessModifier([addressSpace] {
            const rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
    process.start(QStringLiteral(VORTEXA_RENDER_PATH), args);
    // Watchdog: a hang fails the case instead of the suite.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << "vortexa-render did not finish: " << args.join(' ').toStdString();
        return {-1, {}, {}};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace vortexa::testing
