// Test support: which threads of this process run at idle priority, read from /proc.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vortexa::testing {

// Threads of this process whose scheduling is the idle class or the weakest nice value (19,
// where the idle class is refused); -1 when /proc cannot be read. When self is given, it tells
// whether the calling thread is one of them.
inline int IdleThreads(bool* self = nullptr) {
    int idle = 0;
    if (self != nullptr) {
        *self = false;
    }
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    const std::string me = std::to_string(gettid());
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream file(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(file, line);
        // After the command in parentheses, which ends with the last ')': field 3 (state)
        // first; nice is field 19, the scheduling policy field 41 (SCHED_IDLE is 5).
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::vector<std::string> f;
        for (std::string word; fields >> word;) {
            f.push_back(word);
        }
        if (f.size() > 38 && (f[38] == "5" || f[16] == "19")) {
            idle++;
            if (self != nullptr) {
                *self = *self || me == entry->d_name;
            }
        }
    }
    closedir(tasks);
    return idle;
}

} // namespace vortexa::testing
