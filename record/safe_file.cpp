#include "record/safe_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio> // renameat2
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One entry per temporary file not yet renamed, which a signal must not leave behind: read by
// the signal handler.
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

int SyncByName(int folderFd, const char* name) {
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// Writes from this size on reserve their blocks first.
constexpr size_t kReserveFrom = 64 * 1024;

} // namespace

SafeFile::~SafeFile() {
    SafeDiscard(this);
}

int SafeOpen(const SafeTarget& target, SafeFile* file) {
    SafeDiscard(file);
    file->target = target;
    file->failed = false;
    file->synced = false;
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
        // Its blocks taken in one go: a page-by-page reservation made a 4 MB write a third
        // slower, and a disk without the room fails here, before anything is copied. A file
        // system that cannot reserve just gets the write.
        if (error == 0 && size >= kReserveFrom &&
            fallocate(file->fd, 0, 0, static_cast<off_t>(size)) != 0 &&
            (errno == ENOSPC || errno == EDQUOT)) {
            error = errno;
        }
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
    // A device, FIFO or terminal may not sync; the writes to it were checked. A new name waits
    // for no disk: until the rename nothing is there, so a crash can take nothing the user had.
    file->synced = t.inPlace || t.exists;
    if (error == 0 && file->synced && fsync(file->fd) != 0 &&
        !(t.inPlace && (errno == EINVAL || errno == EROFS))) {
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
    const char* temporary = cleanupSlots[file->slot].name;
    if (!file->synced) {
        if (renameat2(file->folderFd, temporary, file->folderFd, file->target.name.c_str(),
                      RENAME_NOREPLACE) == 0) {
            ReleaseSlot(file->slot);
            file->slot = -1;
            close(file->folderFd);
            file->folderFd = -1;
            return 0;
        }
        // A file that took the name meanwhile is replaced as any other, its successor on the
        // disk first; so is every name on a file system that cannot rename without replacing.
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
            file->failed = true;
            return errno;
        }
        if (const int error = SyncByName(file->folderFd, temporary)) {
            file->failed = true;
            return error;
        }
        file->synced = true;
    }
    if (renameat(file->folderFd, temporary, file->folderFd, file->target.name.c_str()) != 0) {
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
