// The whole program: start-up, the message loop and shutdown.
#pragma once

// Runs the program on the calling thread, which becomes the GUI thread, and returns its exit
// status. It may run again in the same process: each run starts from a zeroed program state.
int VortexaMain(int argc, char** argv);
