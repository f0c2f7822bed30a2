// Test support: waits for a program the test started, with a watchdog, and collects what it
// wrote.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace vortexa::testing {

struct Result {
    int status; // exit code; -1 when it hung, -2 when a signal ended it
    QByteArray out;
    QByteArray err;
};

// Waits for the started process; one that does not finish within limitMs is killed and fails
// the case instead of the suite.
inline Result Finish(QProcess* process, int limitMs = 60000) {
    if (!process->waitForFinished(limitMs)) {
        process->kill();
        process->waitForFinished(5000);
        ADD_FAILURE() << QFileInfo(process->program()).fileName().toStdString()
                      << " did not finish: " << process->arguments().join(' ').toStdString();
        return {-1, {}, {}};
    }
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2,
            process->readAllStandardOutput(), process->readAllStandardError()};
}

// Runs program with args to its end (see Finish).
inline Result Run(const QString& program, const QStringList& args, int limitMs = 60000) {
    QProcess process;
    process.start(program, args);
    return Finish(&process, limitMs);
}

} // namespace vortexa::testing
