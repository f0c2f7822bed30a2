#include "engine/diagnostics.h"

#include <atomic>
#include <cstdarg>

namespace {
std::atomic<DiagSink> diagSink{DiagToStdout};
}

void DiagToStdout(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

DiagSink SetDiagSink(DiagSink sink) {
    return diagSink.exchange(sink);
}

void PrintDiag(const char* format, ...) {
    DiagSink sink = diagSink.load();
    if (sink == nullptr) {
        return;
    }
    // One line is short (a code or a size); a longer one is cut, never overrun.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(line);
}
