// The whole-file writer on a real folder: a new name appears only whole, and a name another
// program takes between the check and the rename is replaced by the whole file, not refused
// or lost, with no temporary file left either way.
#include "record/safe_file.h"
#include "record/safe_target.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/vortexa-safe-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        for (const std::string& entry : Entries()) {
            unlink((path + "/" + entry).c_str());
        }
        rmdir(path.c_str());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        DIR* dir = opendir(path.c_str());
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
        return names;
    }
};

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Writes text to path through the writer; between the check and the rename, meanwhile runs.
int WriteThrough(const std::string& path, const std::string& text, void (*meanwhile)(const char*)) {
    SafeTarget target;
    if (const int error = ResolveSafeTarget(path, &target)) {
        return error;
    }
    SafeFile file;
    int error = SafeOpen(target, &file);
    if (error == 0) {
        error = SafeWrite(&file, text.data(), text.size());
    }
    if (error == 0) {
        error = SafeFinish(&file);
    }
    if (meanwhile != nullptr) {
        meanwhile(path.c_str());
    }
    return error != 0 ? error : SafeCommit(&file);
}

TEST(SafeFile, NewNamesAndNamesTakenMeanwhileEndWhole) {
    struct Case {
        const char* what;
        bool existsBefore;
        void (*meanwhile)(const char*);
    };
    const Case cases[] = {
        {"a new name", false, nullptr},
        {"an existing file", true, nullptr},
        {"a new name another program takes before the rename", false,
         [](const char* path) { Put(path, "someone else's"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const std::string path = folder.path + "/out.raw";
        if (c.existsBefore) {
            Put(path, "old");
        }
        const std::string text(100000, 'v');
        EXPECT_EQ(WriteThrough(path, text, c.meanwhile), 0);
        EXPECT_EQ(Contents(path), text);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.raw"});
    }
}

} // namespace
