// Keeping each of a pool's workers to a core of its own.
#pragma once

// Binds the calling thread to the next of the cores it may run on, round and round; nothing
// when it may run on one core only or its cores cannot be read.
void BindThisWorkerToACore();

// The cores this process may run on (1 when they cannot be read).
int UsableCores();
