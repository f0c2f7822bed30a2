// Writing a file so that a failure, an abort or a kill never leaves it half written: a new name
// or an existing regular file is written to a temporary file beside it, synced and renamed over
// it only when whole; a file that is not regular (a device, a FIFO, a terminal) is written in
// place. Plain POSIX, so any part of the program can save through it.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

struct SafeTarget {
    std::string path;     // as given
    std::string folder;   // the folder of the file that is replaced, after every link
    std::string name;     // its name there
    bool exists = false;  // the file is there
    bool inPlace = false; // not a regular file, or reached through /proc: written in place
    int descriptor = -1;  // /dev/stdout, /dev/fd/N: written through this process's own N
    dev_t device = 0;     // the file, or while it does not exist its folder
    ino_t inode = 0;
    mode_t mode = 0; // of an existing file
    uid_t owner = 0;
    gid_t group = 0;
};

// Follows the links of path to the file that will be replaced and checks that it can be
// written there: its folder exists and may be written, an existing file is no folder and may
// be written. Touches no file. On failure returns an errno value, else 0.
int ResolveSafeTarget(const std::string& path, SafeTarget* target);

// Both name the same file: the same device and inode, or the same folder and name while the
// file does not exist yet.
bool SameSafeTarget(const SafeTarget& a, const SafeTarget& b);

struct SafeFile {
    SafeTarget target;
    int fd = -1;       // the temporary file or the file written in place
    int folderFd = -1; // the target's folder, while a temporary file is made there
    int slot = -1;     // the temporary file's entry in the cleanup table
    bool failed = false;

    SafeFile() = default;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile(); // SafeDiscard
};

// Opens the target's folder, or the file itself when it is written in place (this may wait
// for the reader of a FIFO). Makes no file yet. Returns an errno value or 0.
int SafeOpen(const SafeTarget& target, SafeFile* file);

// Writes all bytes; the first write makes the temporary file. Returns an errno value or 0.
int SafeWrite(SafeFile* file, const void* data, size_t size);

// Every byte on the disk: the permission bits of the file replaced, fsync and close. The
// temporary file stays until SafeCommit. Returns an errno value or 0.
int SafeFinish(SafeFile* file);

// Renames the finished temporary file over the target. Returns an errno value or 0.
int SafeCommit(SafeFile* file);

// Closes what is open and removes a temporary file that was not committed. The target is as
// it was unless SafeCommit succeeded. Safe to call more than once.
void SafeDiscard(SafeFile* file);
