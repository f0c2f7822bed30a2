// What the render thread plugs into the engine: the video buffer that follows the image, and
// the frame title that shows progress.
#pragma once

// Releases the video buffer of the image about to be freed (before the memory goes).
void ReleaseVideoBuffer();
// Wraps the new image (renderState.imageBuffer) in a video buffer and prints
// "DiveAllocImageBuffer: %d".
void AttachVideoBuffer();
// Shows a progress text as the title of workerState.mainFrame.
void ProgressToTitle(const char* text);

// Lowers the calling thread to idle priority: for the fast engine's workers, which the
// program hands it to with SetFastWorkerPriority.
void LowerToIdlePriority();

// Installs the video buffer and the title into the engine.
void InstallRenderHooks();
