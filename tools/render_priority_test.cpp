// The priority of vortexa-render's threads: normal unless --priority idle asks for the idle
// class, read from /proc while a long render runs.
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ThreadState {
    bool idle;   // SCHED_IDLE, or the weakest nice value where that is refused
    bool main;   // the process's first thread
    bool worked; // has run for a clock tick or more
};

std::vector<ThreadState> ThreadsOf(qint64 pid) {
    std::vector<ThreadState> threads;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (tasks == nullptr) {
        return threads;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream file(dir + "/" + entry->d_name + "/stat");
        std::string line;
        std::getline(file, line);
        if (line.rfind(')') == std::string::npos) {
            continue; // the thread ended meanwhile
        }
        // After the command in parentheses: field 3 (state) first; utime is field 14, nice
        // field 19, the scheduling policy field 41.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::vector<std::string> f;
        for (std::string word; fields >> word;) {
            f.push_back(word);
        }
        if (f.size() > 38) {
            threads.push_back({f[38] == "5" || f[16] == "19", std::to_string(pid) == entry->d_name,
                               f[11] != "0"});
        }
    }
    closedir(tasks);
    return threads;
}

// Watches the render until the workers have joined it: with idle asked for, until every
// thread is idle; otherwise until a worker has done work, its priority set long before.
TEST(RenderPriority, WorkersRunAtNormalPriorityUnlessIdleIsAsked) {
    const struct {
        const char* name;
        QStringList extra;
        bool idle;
    } cases[] = {
        {"default", {}, false},
        {"--priority normal", {"--priority", "normal"}, false},
        {"--priority idle", {"--priority", "idle"}, true},
    };
    // Long enough to watch on any machine: the process is killed once seen.
    const QStringList render = {
        "--size",       "2048x2048",
        "--view",       "-0.1831508196967185,1.091565334097969,1.916589855067125e-07",
        "--iterations", "32767",
        "--threads",    "4",
        "--quiet",      "--raw",
        "/dev/null"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(QStringLiteral(VORTEXA_RENDER_PATH), render + c.extra);
        ASSERT_TRUE(process.waitForStarted(10000));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<ThreadState> seen;
        bool settled = false;
        while (!settled && std::chrono::steady_clock::now() < deadline &&
               process.state() == QProcess::Running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            seen = ThreadsOf(process.processId());
            int workers = 0;
            int idle = 0;
            int worked = 0;
            for (const ThreadState& t : seen) {
                workers += !t.main;
                idle += t.idle;
                worked += !t.main && t.worked;
            }
            settled = c.idle ? workers >= 4 && idle == workers + 1 : worked >= 1;
        }
        process.kill();
        process.waitForFinished(10000);
        ASSERT_TRUE(settled) << "the render ended or the watch timed out before its workers "
                                "were seen";
        for (const ThreadState& t : seen) {
            EXPECT_EQ(t.idle, c.idle) << (t.main ? "the main thread" : "a worker");
        }
    }
}

} // namespace
