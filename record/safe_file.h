// Writing a file so that a failure, an abort or a kill never leaves it half written: a new name
// or an existing regular file is written to a temporary file beside it and renamed over it only
// when whole, synced to the disk first when it replaces a file (a new name has no contents a
// crash could lose, so it waits for no disk); a file that is not regular (a device, a FIFO, a
// terminal) is written in place. Plain POSIX, so any part of the program can save through it; one
// thread at a time, at most eight temporary files at once.
#pragma once

#include "record/safe_target.h"

#include <cstddef>

struct SafeFile {
    SafeTarget target;
    int fd = -1;         // the temporary file or the file written in place
    int folderFd = -1;   // the target's folder, while a temporary file is made there
    int slot = -1;       // the temporary file's entry in the cleanup table
    bool synced = false; // its bytes are on the disk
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

// The permission bits of the file replaced, every byte on the disk when a file is replaced, and
// close. The temporary file stays until SafeCommit. Returns an errno value or 0.
int SafeFinish(SafeFile* file);

// Renames the finished temporary file over the target; a new name that another program took
// meanwhile is replaced only once the bytes are on the disk. Returns an errno value or 0.
int SafeCommit(SafeFile* file);

// Closes what is open and removes a temporary file that was not committed. The target is as
// it was unless SafeCommit succeeded. Safe to call more than once.
void SafeDiscard(SafeFile* file);
