// The profile as a file: where its name finally leads, whether what is there may be read and
// replaced, its INI text, and its replacement through a temporary file beside it.
#pragma once

#include <string>
#include <sys/types.h>

namespace pm::qt::profile {

struct ProfileFile {
    enum class State {
        Missing, // nothing there yet: a store creates it
        Read,    // a regular file of this user that reads as a profile; text holds it
        Refused, // there, but not to be used: reason says why
        Failed,  // cannot be looked at (a folder on the way is not one, or not searchable)
    };
    State state = State::Failed;
    std::string target; // the name at the end of every symbolic link
    std::string text;
    std::string reason; // for Refused: "is a FIFO", "belongs to another user", ...
    mode_t mode = 0;    // permission bits of the file read
    dev_t device = 0;
    ino_t inode = 0;
};

// Follows the links of path and opens what is at their end without waiting (a FIFO or a
// device is judged by its kind, never read) and without following a link swapped in between.
ProfileFile ReadProfileFile(const std::string& path);

// True for text of sections, key=value lines, comments and blank lines in UTF-8: what an INI
// writer leaves. Anything else was never a profile and is not to be overwritten.
bool ReadsAsProfile(const std::string& text);

// The value of key in the section, as the INI writer wrote it: trimmed, a quoted value
// unquoted. The last occurrence counts, as for the INI reader.
bool FindValue(const std::string& text, const std::string& section, const std::string& key,
               std::string* value);
// The text with key=value in the section, every other line kept byte for byte.
std::string WithValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value);

// Writes text to a new file beside file.target, syncs it and renames it over the target, so
// that a link to the target stays a link. Refuses when the target changed since it was read.
// An existing target's permission bits are kept; a new one gets the umask's.
bool ReplaceProfileFile(const ProfileFile& file, const std::string& text);

} // namespace pm::qt::profile
