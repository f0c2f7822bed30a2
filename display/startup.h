// The whole program: start-up, the message loop and shutdown.
#pragma once

// Runs the program on the calling thread, which becomes the GUI thread, and returns its exit
// status. It may run again in the same process: each run starts from a zeroed program state.
// --help, --version and a refused option end it before the window system starts.
int VortexaMain(int argc, char** argv);
