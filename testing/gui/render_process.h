// Test support: runs the vortexa-render program itself (VORTEXA_RENDER_PATH), with a watchdog,
// under the limits a case asks for.
#pragma once

#include "testing/gui/files.h"
#include "testing/gui/process.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <grp.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace vortexa::testing {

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
    return Finish(&process);
}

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

inline Result RunIn(const QString& folder, const QStringList& args, rlim_t fileSize = 0,
                    uid_t user = 0) {
    return Finish(Start(folder, args, fileSize, user).get());
}

} // namespace vortexa::testing
