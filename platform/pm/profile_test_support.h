// Shared by the profile's tests: the program's own lines on standard error, and what a name
// in the file system is, to show that a run left it as it was.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pmtest {

// Sends standard error to a file while it lives; Lines gives what came there that starts with
// "vortexa:", the program's own lines (Qt's warnings are not counted).
class StderrCapture {
  public:
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(file_.handle(), 2);
    }
    ~StderrCapture() { Restore(); }
    std::vector<std::string> Lines() {
        Restore();
        std::vector<std::string> lines;
        QFile read(file_.fileName());
        if (read.open(QIODevice::ReadOnly))
            for (const QByteArray& line : read.readAll().split('\n'))
                if (line.startsWith("vortexa:"))
                    lines.push_back(line.toStdString());
        return lines;
    }

  private:
    void Restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// What is at a name, without following it: its kind, owner, permission bits, and its bytes
// (a regular file) or where it points (a link).
struct Snapshot {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    QByteArray content;
    bool operator==(const Snapshot&) const = default;
};

inline void PrintTo(const Snapshot& s, std::ostream* os) {
    if (!s.exists) {
        *os << "nothing";
        return;
    }
    *os << "mode 0" << std::oct << s.mode << std::dec << ", owner " << s.owner << ", \""
        << s.content.toStdString() << '"';
}

inline Snapshot SnapshotOf(const QString& path) {
    Snapshot s;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (lstat(name.constData(), &st) != 0)
        return s;
    s.exists = true;
    s.mode = st.st_mode;
    s.owner = st.st_uid;
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t n = readlink(name.constData(), to, sizeof to);
        s.content = QByteArray(to, n > 0 ? int(n) : 0);
    } else if (S_ISREG(st.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            s.content = file.readAll();
    }
    return s;
}

} // namespace pmtest
