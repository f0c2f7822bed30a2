// Work spread over the cores on threads of the caller's own priority: a PNG written from an
// idle render thread stays idle, one written by a command-line renderer does not wait for
// workers that a render left at idle priority.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(k) once for each k in 0..count-1, on up to threads threads (0: one per core),
// the caller's among them, and returns when all are done. When threads cannot be started the
// rest runs on the caller's thread. The first exception a call throws is thrown here, after
// every started call has returned.
void OnEveryCore(size_t count, const std::function<void(size_t)>& work, unsigned threads = 0);
