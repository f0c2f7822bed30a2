// Test support for files: reading and writing one, what a name in the file system is (to show
// that a run left it as it was), everything a folder holds, and the program's own lines on
// standard error.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vortexa::testing {

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void Write(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Permission bits as four octal digits.
inline std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is at a name, without following it: its kind, owner, permission bits, and its bytes
// (a regular file) or where it points (a link).
struct Entry {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    QByteArray content;
    bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
    if (!e.exists) {
        *os << "nothing";
        return;
    }
    *os << "mode 0" << std::oct << e.mode << std::dec << ", owner " << e.owner << ", \""
        << e.content.toStdString() << '"';
}

inline Entry EntryAt(const QString& path) {
    Entry e;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (lstat(name.constData(), &st) != 0)
        return e;
    e.exists = true;
    e.mode = st.st_mode;
    e.owner = st.st_uid;
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t n = readlink(name.constData(), to, sizeof to);
        e.content = QByteArray(to, n > 0 ? int(n) : 0);
    } else if (S_ISREG(st.st_mode)) {
        e.content = ReadAll(path);
    }
    return e;
}

// Everything a folder holds, hidden names and subfolders too: links with their text, files
// with their permission bits, size and digest.
inline void Walk(const QString& folder, const std::string& prefix,
                 std::map<std::string, std::string>* entries) {
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    ASSERT_NE(dir, nullptr) << folder.toStdString();
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const QString path = folder + "/" + QFile::decodeName(item->d_name);
        const Entry entry = EntryAt(path);
        ASSERT_TRUE(entry.exists) << path.toStdString();
        std::string& what = (*entries)[prefix + name];
        if (S_ISLNK(entry.mode)) {
            what = "link " + entry.content.toStdString();
        } else if (S_ISFIFO(entry.mode)) {
            what = "fifo";
        } else if (S_ISDIR(entry.mode)) {
            what = "folder";
            Walk(path, prefix + name + "/", entries);
        } else {
            what = "file " + Mode(entry.mode) + " " + std::to_string(entry.content.size()) + " " +
                   QCryptographicHash::hash(entry.content, QCryptographicHash::Md5)
                       .toHex()
                       .toStdString();
        }
    }
    closedir(dir);
}

inline std::map<std::string, std::string> FolderSnapshot(const QString& folder) {
    std::map<std::string, std::string> entries;
    Walk(folder, "", &entries);
    return entries;
}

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
        for (const QByteArray& line : ReadAll(file_.fileName()).split('\n'))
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

} // namespace vortexa::testing
