#include "platform/pm/qt/profile_lock.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pm::qt::profile {
namespace {

constexpr std::chrono::milliseconds kPoll{25};
// A lock file says nothing readable only between its creation and its first write: one that
// stays so for this long was left by a crash.
constexpr std::chrono::milliseconds kGarbledGrace{150};

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

bool ReadAll(int fd, std::string* text) {
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text->append(buffer, size_t(n));
        if (text->size() > 4096)
            return true; // no lock says that much; what it says is garbled anyway
    }
}

struct Said {
    bool readable = false; // a pid on its first line
    long pid = 0;
    std::string program;
    std::string host;
};

Said Parse(const std::string& text) {
    Said said;
    const size_t first = text.find('\n');
    if (first == std::string::npos || first == 0)
        return said;
    const std::string pid = text.substr(0, first);
    char* end = nullptr;
    errno = 0;
    said.pid = std::strtol(pid.c_str(), &end, 10);
    if (errno != 0 || end != pid.c_str() + pid.size() || said.pid <= 0 || said.pid > INT32_MAX)
        return said;
    const size_t second = text.find('\n', first + 1);
    said.program = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                      : second - first - 1);
    if (second != std::string::npos) {
        const size_t third = text.find('\n', second + 1);
        said.host = text.substr(second + 1, third == std::string::npos ? std::string::npos
                                                                       : third - second - 1);
    }
    said.readable = true;
    return said;
}

// The file name of the program a process runs, "" where that cannot be seen.
std::string ProgramOf(const std::string& pid) {
    char target[4096];
    const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string name(target, size_t(n));
    const std::string deleted = " (deleted)"; // replaced on disk while it runs
    if (name.size() > deleted.size() && name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    return name.substr(name.rfind('/') + 1);
}

// A process of this host that still runs the program that wrote the lock: a pid taken by
// another program since is no holder (as the INI writer's own lock judges it).
bool Alive(const Said& said) {
    if (kill(pid_t(said.pid), 0) != 0 && errno != EPERM)
        return false;
    const std::string program = ProgramOf(std::to_string(said.pid));
    return program.empty() || said.program.empty() || program == said.program;
}

std::chrono::seconds Age(const struct stat& st) {
    return std::chrono::seconds(
        std::llabs(static_cast<long long>(std::time(nullptr) - st.st_mtime)));
}

} // namespace

ProfileLock::ProfileLock(std::string path) : path_(std::move(path)) {
    const auto start = std::chrono::steady_clock::now();
    bool garbledSeen = false;
    auto garbledSince = start;
    const std::string host = HostName();
    for (;;) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            // The advisory lock as well: a taker checks it before it removes a lock.
            flock(fd_, LOCK_EX | LOCK_NB);
            const std::string text =
                std::to_string(getpid()) + "\n" + ProgramOf("self") + "\n" + host + "\n";
            if (write(fd_, text.data(), text.size()) != ssize_t(text.size())) {
                close(fd_);
                fd_ = -1;
                unlink(path_.c_str());
                return;
            }
            outcome_ = Outcome::Taken;
            return;
        }
        if (errno != EEXIST)
            return; // the store fails as a write into that folder would
        const int other = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (other < 0) {
            if (errno == ENOENT)
                continue; // released meanwhile
            holder_ = "the lock " + path_ + " cannot be opened (" + std::strerror(errno) + ")";
            outcome_ = Outcome::Blocked;
            return;
        }
        std::string text;
        if (fstat(other, &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(other, &text)) {
            close(other);
            holder_ = "the lock " + path_ + " is not a lock file";
            outcome_ = Outcome::Blocked;
            return;
        }
        const Said said = Parse(text);
        const auto now = std::chrono::steady_clock::now();
        bool stale = false;
        if (!said.readable) {
            if (!garbledSeen)
                garbledSince = now;
            garbledSeen = true;
            stale = now - garbledSince >= kGarbledGrace || Age(st) >= std::chrono::seconds(2);
        } else {
            garbledSeen = false;
            const bool here = said.host.empty() || said.host == host;
            stale = (here && !Alive(said)) || Age(st) > kStaleLockAge;
            holder_ = "process " + std::to_string(said.pid) +
                      (here ? std::string(" on this host") : " on host " + said.host);
        }
        if (stale) {
            // Removed only while no one holds its advisory lock, and only when it is still the
            // lock judged: a new owner may have put its own in place meanwhile.
            std::string again;
            struct stat still {};
            const bool removed = flock(other, LOCK_EX | LOCK_NB) == 0 &&
                                 lseek(other, 0, SEEK_SET) == 0 && ReadAll(other, &again) &&
                                 again == text && lstat(path_.c_str(), &still) == 0 &&
                                 still.st_dev == st.st_dev && still.st_ino == st.st_ino &&
                                 unlink(path_.c_str()) == 0;
            close(other);
            if (removed)
                continue;
        } else {
            close(other);
        }
        if (now - start >= kLockWait) {
            if (holder_.empty())
                holder_ = "a process that has not written its lock";
            outcome_ = Outcome::Held;
            return;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

ProfileLock::~ProfileLock() {
    if (fd_ < 0)
        return;
    struct stat mine {
    }, there{};
    if (fstat(fd_, &mine) == 0 && lstat(path_.c_str(), &there) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        unlink(path_.c_str());
    close(fd_);
}

} // namespace pm::qt::profile
