// Test support: runs the vortexa-render program itself, with a watchdog, and reads its files.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace render_testing {

struct Result {
    int status; // exit code; -1 when it hung, -2 when it crashed
    QByteArray out;
    QByteArray err;
};

inline Result RunRender(const QStringList& args) {
    QProcess process;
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

} // namespace render_testing
