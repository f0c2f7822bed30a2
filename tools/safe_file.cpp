#include "tools/safe_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

// ---- Temporary files a signal must not leave behind ----

// One entry per temporary file not yet renamed, read by the signal handler.
struct CleanupSlot {
    volatile sig_atomic_t used;
    int folderFd;
    char name[NAME_MAX + 1];
};
CleanupSlot cleanupSlots[8];

// Signals that end the process and can be caught; the handler removes the temporary files,
// puts back what was there before and lets the signal take its course.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGXCPU, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV};
struct sigaction previousActions[NSIG];

void RemoveTemporaryFiles(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    for (CleanupSlot& slot : cleanupSlots) {
        if (slot.used) {
            unlinkat(slot.folderFd, slot.name, 0);
            slot.used = 0;
        }
    }
    sigaction(sig, &previousActions[sig], nullptr);
    errno = saved;
    // A fault the kernel raised comes again when the handler returns; anything else is sent
    // again, to whatever handled it before.
    const bool fault = sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGSEGV;
    if (!fault || info == nullptr || info->si_code <= 0) {
        raise(sig);
    }
}

void InstallCleanupOnce() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_sigaction = RemoveTemporaryFiles;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    for (const int sig : kFatalSignals) {
        sigaction(sig, nullptr, &previousActions[sig]);
        // An ignored signal (nohup, a background job) stays ignored.
        if (previousActions[sig].sa_handler != SIG_IGN) {
            sigaction(sig, &action, nullptr);
        }
    }
    // Over a file-size limit a write then fails with EFBIG, which is reported, instead of a
    // signal ending the process.
    struct sigaction fileSize {};
    sigaction(SIGXFSZ, nullptr, &fileSize);
    if (fileSize.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
}

sigset_t FatalSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kFatalSignals) {
        sigaddset(&set, sig);
    }
    return set;
}

void ReleaseSlot(int slot) {
    cleanupSlots[slot].used = 0;
}

// ".NAME.XXXXXX.tmp" beside the target, made with O_EXCL so nothing that is there is reused.
int MakeTemporaryFile(SafeFile* file) {
    static uint64_t state = 0;
    if (state == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        state = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                (static_cast<uint64_t>(getpid()) << 40) ^ 0x9e3779b97f4a7c15ull;
    }
    InstallCleanupOnce();
    int slot = 0;
    while (slot < static_cast<int>(sizeof cleanupSlots / sizeof cleanupSlots[0]) &&
           cleanupSlots[slot].used) {
        slot++;
    }
    if (slot == static_cast<int>(sizeof cleanupSlots / sizeof cleanupSlots[0])) {
        return EMFILE;
    }
    const std::string stem = file->target.name.substr(0, 200);
    for (int attempt = 0; attempt < 100; attempt++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        char name[NAME_MAX + 1];
        std::snprintf(name, sizeof name, ".%s.%06llx.tmp", stem.c_str(),
                      static_cast<unsigned long long>(state & 0xffffff));
        // The name is noted before the file exists, and this thread takes no signal until the
        // file is made; only a signal another thread takes at that very moment could leave it.
        const sigset_t fatal = FatalSignals();
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &fatal, &previous);
        CleanupSlot& entry = cleanupSlots[slot];
        std::memcpy(entry.name, name, sizeof name);
        entry.folderFd = file->folderFd;
        entry.used = 1;
        const int fd = openat(file->folderFd, name,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        const int error = errno;
        if (fd >= 0) {
            file->fd = fd;
            file->slot = slot;
        } else {
            entry.used = 0;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (fd >= 0) {
            return 0;
        }
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

// ---- Where a path leads ----

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder->assign(1, '.');
        *name = path;
    } else {
        folder->assign(path, 0, slash == 0 ? 1 : slash);
        name->assign(path, slash + 1);
    }
}

// /dev/stdout and /proc/self/fd/N lead to whatever the descriptor holds (a pipe, a terminal,
// a deleted file); their text is no path to follow.
bool InProcFileSystem(const std::string& folder) {
#ifdef __linux__
    struct statfs info {};
    return statfs(folder.c_str(), &info) == 0 && info.f_type == 0x9fa0; // PROC_SUPER_MAGIC
#else
    return folder.rfind("/proc/", 0) == 0 || folder.rfind("/dev/fd", 0) == 0;
#endif
}

// N for /proc/self/fd/N, /proc/PID/fd/N of this process and /dev/fd/N; else -1.
int OwnDescriptor(const std::string& link) {
    int pid = 0;
    int fd = -1;
    char end = 0;
    if (std::sscanf(link.c_str(), "/proc/self/fd/%d%c", &fd, &end) == 1 ||
        std::sscanf(link.c_str(), "/dev/fd/%d%c", &fd, &end) == 1 ||
        (std::sscanf(link.c_str(), "/proc/%d/fd/%d%c", &pid, &fd, &end) == 2 && pid == getpid())) {
        return fd;
    }
    return -1;
}

int CheckFolder(const std::string& folder, dev_t* device, ino_t* inode) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return errno;
    }
    *device = info.st_dev;
    *inode = info.st_ino;
    return 0;
}

int WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size < (1u << 30) ? size : (1u << 30));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

} // namespace

int ResolveSafeTarget(const std::string& path, SafeTarget* target) {
    SafeTarget t;
    t.path = path;
    if (path.empty()) {
        return ENOENT;
    }
    std::string current = path;
    for (int links = 0;; links++) {
        if (links > 40) {
            return ELOOP;
        }
        SplitPath(current, &t.folder, &t.name);
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            // A new name (perhaps what a dangling link names): its folder must take it.
            if (t.name.empty() || t.name == "." || t.name == "..") {
                return EISDIR;
            }
            const int error = CheckFolder(t.folder, &t.device, &t.inode);
            if (error == 0) {
                *target = t;
            }
            return error;
        }
        if (S_ISLNK(info.st_mode)) {
            if (InProcFileSystem(t.folder)) {
                if (stat(path.c_str(), &info) != 0) {
                    return errno;
                }
                if (S_ISDIR(info.st_mode)) {
                    return EISDIR;
                }
                t.exists = true;
                t.inPlace = true;
                t.descriptor = OwnDescriptor(current);
                t.device = info.st_dev;
                t.inode = info.st_ino;
                t.mode = info.st_mode;
                *target = t;
                return 0;
            }
            std::string text(PATH_MAX, '\0');
            const ssize_t length = readlink(current.c_str(), text.data(), text.size());
            if (length < 0) {
                return errno;
            }
            if (static_cast<size_t>(length) >= text.size()) {
                return ENAMETOOLONG;
            }
            text.resize(static_cast<size_t>(length));
            current = text.front() == '/' ? text : t.folder + "/" + text;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            return EISDIR;
        }
        t.exists = true;
        t.device = info.st_dev;
        t.inode = info.st_ino;
        t.mode = info.st_mode;
        t.owner = info.st_uid;
        t.group = info.st_gid;
        if (!S_ISREG(info.st_mode)) {
            t.inPlace = true;
            *target = t;
            return 0;
        }
        // A file the user may not write stays refused, as if it were written in place.
        if (access(current.c_str(), W_OK) != 0) {
            return errno;
        }
        dev_t folderDevice = 0;
        ino_t folderInode = 0;
        const int error = CheckFolder(t.folder, &folderDevice, &folderInode);
        if (error == 0) {
            *target = t;
        }
        return error;
    }
}

bool SameSafeTarget(const SafeTarget& a, const SafeTarget& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
           (a.exists || a.name == b.name);
}

SafeFile::~SafeFile() {
    SafeDiscard(this);
}

int SafeOpen(const SafeTarget& target, SafeFile* file) {
    SafeDiscard(file);
    file->target = target;
    file->failed = false;
    if (target.descriptor >= 0) {
        // The descriptor itself, not a new opening of what it holds: the writes go where its
        // own would (after what was written there, appended when it appends).
        file->fd = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
    } else if (target.inPlace) {
        file->fd = open(target.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    } else {
        file->folderFd = open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (file->fd < 0 && file->folderFd < 0) {
        file->failed = true;
        return errno;
    }
    return 0;
}

int SafeWrite(SafeFile* file, const void* data, size_t size) {
    if (file->failed) {
        return EIO;
    }
    int error = 0;
    if (file->fd < 0) {
        // The temporary file is made once; after SafeFinish nothing more is written.
        error = file->folderFd < 0 || file->slot >= 0 ? EBADF : MakeTemporaryFile(file);
    }
    if (error == 0) {
        error = WriteAll(file->fd, data, size);
    }
    file->failed = error != 0;
    return error;
}

int SafeFinish(SafeFile* file) {
    int error = SafeWrite(file, nullptr, 0); // makes an empty temporary file when none was
    if (error != 0) {
        return error;
    }
    const SafeTarget& t = file->target;
    if (!t.inPlace && t.exists) {
        // The replacement keeps the owner where it may, and the permission bits.
        if (t.owner != geteuid() || t.group != getegid()) {
            (void)!fchown(file->fd, t.owner, t.group);
        }
        if (fchmod(file->fd, t.mode & 0777) != 0) {
            error = errno;
        }
    }
    // A device, FIFO or terminal may not sync; the writes to it were checked.
    if (error == 0 && fsync(file->fd) != 0 && !(t.inPlace && (errno == EINVAL || errno == EROFS))) {
        error = errno;
    }
    if (close(file->fd) != 0 && errno != EINTR && error == 0) {
        error = errno;
    }
    file->fd = -1;
    file->failed = error != 0;
    return error;
}

int SafeCommit(SafeFile* file) {
    if (file->failed || file->fd >= 0) {
        return EIO;
    }
    if (file->target.inPlace) {
        return 0;
    }
    if (file->slot < 0) {
        return EBADF;
    }
    if (renameat(file->folderFd, cleanupSlots[file->slot].name, file->folderFd,
                 file->target.name.c_str()) != 0) {
        file->failed = true;
        return errno;
    }
    ReleaseSlot(file->slot);
    file->slot = -1;
    // The rename on the disk too; a folder that cannot sync has nothing more to give.
    fsync(file->folderFd);
    close(file->folderFd);
    file->folderFd = -1;
    return 0;
}

void SafeDiscard(SafeFile* file) {
    if (file->fd >= 0) {
        close(file->fd);
        file->fd = -1;
    }
    if (file->slot >= 0) {
        unlinkat(file->folderFd, cleanupSlots[file->slot].name, 0);
        ReleaseSlot(file->slot);
        file->slot = -1;
    }
    if (file->folderFd >= 0) {
        close(file->folderFd);
        file->folderFd = -1;
    }
}
