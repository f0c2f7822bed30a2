// The help window: a modeless dialog listing the mouse actions, the keys and the panel's
// buttons. Main thread only.
#pragma once

// Shows the help, made on the first call; renders go on while it is open.
void ShowHelp();
// Destroys it at shutdown.
void DestroyHelp();
