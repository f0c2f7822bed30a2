// Diagnostic lines (return codes, sizes, events) go through one function, to standard output
// by default, unbuffered, so a headless tool or a test can send them elsewhere.
#pragma once

#include <cstdio>

void PrintDiag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where PrintDiag writes; nullptr silences it. Returns the previous sink.
typedef void (*DiagSink)(const char* line);
DiagSink SetDiagSink(DiagSink sink);

// The default sink: standard output, flushed at once.
void DiagToStdout(const char* line);
