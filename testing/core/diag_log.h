// Test support: the diagnostic lines of every thread, each with whether the thread that set
// the log's main thread printed it. Install Sink with SetDiagSink.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vortexa::testing {

class DiagLog {
  public:
    struct Line {
        bool mainThread;
        std::string text;
    };
    static DiagLog& Instance() {
        static DiagLog log;
        return log;
    }
    static void Sink(const char* line) { Instance().Add(line); }
    // The calling thread becomes the one whose lines count as the main thread's.
    void SetMainThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        main_ = std::this_thread::get_id();
    }
    void Add(const char* line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(Line{std::this_thread::get_id() == main_, line});
    }
    std::vector<Line> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // The lines' texts alone.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> texts;
        texts.reserve(lines_.size());
        for (const Line& line : lines_)
            texts.push_back(line.text);
        return texts;
    }
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    // How many lines begin with prefix.
    size_t Count(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const Line& line : lines_)
            n += line.text.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

  private:
    std::mutex mutex_;
    std::thread::id main_;
    std::vector<Line> lines_;
};

} // namespace vortexa::testing
