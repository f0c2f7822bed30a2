// Keeping each of a pool's workers to a core of its own.
#pragma once

// Binds the calling thread to the next of the cores the process may run on (those of its first
// thread), round and round; nothing when that is one core only or cannot be read.
void BindThisWorkerToACore();

// The cores this process may run on, as its first thread holds them (1 when they cannot be
// read).
int UsableCores();
