/*
 * Turns a profile path into text and puts changed text back. ReadProfileFile resolves the links
 * itself, opens the final target and returns a ProfileFile that carries the text together with the
 * permission bits, device and inode found. FindValue and WithValue work on that text alone, both
 * locating lines through Lines and Find, so a lookup and a store agree on which line counts.
 * ReplaceProfileFile takes the same ProfileFile back and compares its device and inode with the
 * disk before renaming. A store therefore has to read, edit and replace in that order, with one
 * ProfileFile throughout.
 */
#include "platform/pm/qt/profile_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pm::qt::profile {
namespace {

// A profile holds a few lines; a file far larger is something else.
constexpr size_t kMaxProfileBytes = 1 << 20;
// As the kernel's own limit on links followed for one name.
constexpr int kMaxLinks = 40;

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".", so the result can be opened as a
// directory in each case.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each phrase completes the sentence "the profile <path> ..." that ReportRefused prints, so a new
// one must read on from there. Links have no case because the caller has already followed them.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    if (S_ISFIFO(mode))
        return "is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

// Works on a copy of the caller's file, so the target found so far stays in the result for the
// message.
ProfileFile Refused(ProfileFile file, std::string reason) {
    file.state = ProfileFile::State::Refused;
    file.reason = std::move(reason);
    return file;
}

// '\r' is dropped only at the end, which makes CRLF lines compare equal to LF lines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = -1;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c < 0xe0)
            extra = 1;
        else if (c >= 0xe0 && c < 0xf0)
            extra = 2;
        else if (c >= 0xf0 && c < 0xf5)
            extra = 3;
        // A sequence cut off by the end of the text fails: C3 as the last byte has extra 1, and i
        // + 1 equals the size. For ASCII the bound is one higher, so the last byte passes.
        if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// One line of the text with where it starts and ends (without its '\n').
struct Line {
    // Byte offsets into the whole text, end exclusive; the '\r' of a CRLF line lies inside the
    // range.
    size_t begin, end;
};

// A final '\n' opens no further line: "a\nb\n" gives {0,1} and {2,3}. With a byte-order mark the
// offsets start at 3, so text cut at them keeps the mark.
std::vector<Line> Lines(const std::string& text) {
    std::vector<Line> lines;
    // A byte-order mark is no part of the first line.
    size_t begin = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back({begin, end});
        begin = end + 1;
    }
    return lines;
}

bool IsComment(std::string_view line) {
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

bool IsSection(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// For each line: the index of the line holding key in section, or the lines of the section.
struct Where {
    long key = -1;        // last line of key=value in the section
    long sectionEnd = -1; // last non-blank line of the last such section
    bool section = false;
};

// Scans to the end without stopping at a match, so with a repeated section or key the last one
// wins. Comment lines do not move sectionEnd, so a key added there goes before comments that close
// the section.
Where Find(const std::string& text, const std::vector<Line>& lines, std::string_view section,
           std::string_view key) {
    Where where;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line =
            Trim(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (IsSection(line)) {
            inSection = Trim(line.substr(1, line.size() - 2)) == section;
            if (inSection) {
                where.section = true;
                where.sectionEnd = long(i);
            }
            continue;
        }
        if (!inSection || line.empty() || IsComment(line))
            continue;
        where.sectionEnd = long(i);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos && Trim(line.substr(0, eq)) == key)
            where.key = long(i);
    }
    return where;
}

// write may take only part of the text, so the loop goes on from what was done. A result of 0
// counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

ProfileFile ReadProfileFile(const std::string& path) {
    ProfileFile file;
    std::string name = path;
    struct stat st {};
    for (int links = 0;; ++links) {
        if (lstat(name.c_str(), &st) != 0) {
            file.target = name;
            // For a link that leads to nothing, target is the absent name at its end, so a store
            // creates the file there and the link remains.
            file.state = errno == ENOENT ? ProfileFile::State::Missing : ProfileFile::State::Failed;
            return file;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        file.target = name;
        // Forty links are followed; a forty-first is refused, which also ends a loop of links.
        if (links == kMaxLinks)
            return Refused(file, "is a chain of too many symbolic links");
        // One byte more than the reported length: a result that fills the buffer may have been cut
        // short and is refused below. A reported size of 0 gets room for 255 bytes.
        std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(name.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || size_t(n) >= buffer.size())
            return Refused(file, "is a symbolic link that cannot be read");
        const std::string to(buffer.data(), size_t(n));
        // A relative link counts from the folder of the link itself: "d/x.ini" in /home/u leads to
        // /home/u/d/x.ini.
        name = to.front() == '/' ? to : Folder(name) + "/" + to;
    }
    file.target = name;
    if (!S_ISREG(st.st_mode))
        return Refused(file, KindOf(st.st_mode));
    if (st.st_uid != geteuid())
        return Refused(file, "belongs to another user");
    // Checked again on what was opened: the name may have been swapped since.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Refused(file, std::string("cannot be read (") + std::strerror(errno) + ")");
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid() ||
        opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        close(fd);
        return Refused(file, "changed while it was opened");
    }
    file.mode = opened.st_mode & 0777;
    file.device = opened.st_dev;
    file.inode = opened.st_ino;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, since close may change errno before the message is built.
            const int error = errno;
            close(fd);
            return Refused(file, std::string("cannot be read (") + std::strerror(error) + ")");
        }
        if (n == 0)
            break;
        file.text.append(chunk, size_t(n));
        // Checked on the bytes read rather than on a reported size, so a file that grows meanwhile
        // is still bounded.
        if (file.text.size() > kMaxProfileBytes) {
            close(fd);
            return Refused(file, "is far larger than a profile");
        }
    }
    close(fd);
    if (!ReadsAsProfile(file.text))
        return Refused(file, "does not read as a profile (it is not INI text)");
    file.state = ProfileFile::State::Read;
    return file;
}

bool ReadsAsProfile(const std::string& text) {
    std::string_view all(text);
    if (all.substr(0, 3) == "\xEF\xBB\xBF")
        all.remove_prefix(3);
    if (!ValidUtf8(all))
        return false;
    for (char c : all)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') ||
            c == 0x7f)
            return false;
    bool continued = false;
    size_t begin = 0;
    // With <= an empty text makes one pass over an empty line and is accepted; begin = end + 1
    // then ends the loop.
    while (begin <= all.size()) {
        size_t end = all.find('\n', begin);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = Trim(all.substr(begin, end - begin));
        // A line such as "=5" has no key and is no entry. front() is reached only after '=' was
        // found, so the line is not empty.
        const bool entry = line.find('=') != std::string_view::npos && line.front() != '=';
        if (!continued && !line.empty() && !IsComment(line) && !IsSection(line) && !entry)
            return false;
        // A value may go on after a backslash at the line's end.
        continued = (continued || entry) && !line.empty() && line.back() == '\\';
        begin = end + 1;
    }
    return true;
}

bool FindValue(const std::string& text, const std::string& section, const std::string& key,
               std::string* value) {
    const std::vector<Line> lines = Lines(text);
    const Where where = Find(text, lines, section, key);
    if (where.key < 0)
        return false;
    const Line& l = lines[size_t(where.key)];
    std::string_view line = Trim(std::string_view(text).substr(l.begin, l.end - l.begin));
    // Splits at the first '=' only, so a value may contain more of them: k = "a=b" yields a=b.
    std::string_view v = Trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    *value = std::string(v);
    return true;
}

std::string WithValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value) {
    const std::vector<Line> lines = Lines(text);
    const Where where = Find(text, lines, section, key);
    const std::string entry = key + "=" + value;
    if (where.key >= 0) {
        const Line& l = lines[size_t(where.key)];
        // The line's range includes its '\r', which the new entry would otherwise lose.
        const bool crlf = l.end > l.begin && text[l.end - 1] == '\r';
        return text.substr(0, l.begin) + entry + (crlf ? "\r" : "") + text.substr(l.end);
    }
    if (where.section) {
        const Line& l = lines[size_t(where.sectionEnd)];
        // The rest of the text begins with the old line's '\n', which now ends the new entry:
        // adding y=2 to [a] in "[a]\nx=1\n[b]\n" gives "[a]\nx=1\ny=2\n[b]\n".
        std::string out = text.substr(0, l.end) + "\n" + entry;
        if (l.end < text.size())
            out += text.substr(l.end);
        else
            out += "\n";
        return out;
    }
    std::string out = text;
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    if (!out.empty())
        out += '\n'; // sections apart by a blank line, as the INI writer keeps them
    return out + "[" + section + "]\n" + entry + "\n";
}

bool ReplaceProfileFile(const ProfileFile& file, const std::string& text) {
    static std::atomic<unsigned> serial{0};
    const std::string folder = Folder(file.target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // In the target's own folder because rename cannot cross file systems. The process id and
        // the counter keep names apart between processes and threads; O_EXCL turns a leftover name
        // into another attempt.
        temporary = folder + "/." + BaseName(file.target) + ".new-" + std::to_string(getpid()) +
                    "-" + std::to_string(serial++);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // fchmod is needed because the umask trims the mode given to open. The fsync comes before the
    // rename, so that the name does not reach the disk ahead of the contents.
    bool ok = (file.state != ProfileFile::State::Read || fchmod(fd, file.mode) == 0) &&
              WriteAll(fd, text) && fsync(fd) == 0;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    // The name must still lead to what was read (or still to nothing).
    struct stat now {};
    const bool exists = lstat(file.target.c_str(), &now) == 0;
    if (file.state == ProfileFile::State::Read)
        ok = ok && exists && S_ISREG(now.st_mode) && now.st_dev == file.device &&
             now.st_ino == file.inode;
    else
        ok = ok && !exists && errno == ENOENT;
    if (!ok || rename(temporary.c_str(), file.target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        // The result is ignored: the rename has already taken effect, so the store counts as done.
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace pm::qt::profile
