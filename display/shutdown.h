// The end of the program, run when the main client is destroyed.
#pragma once

// Stops a running render, destroys the control panel, ends the render thread and only then
// releases the presentation space, the image and the DIVE instance.
void ShutdownDisplay();
