// The size of the image on screen, which the blitter and the zoom work with.
#pragma once

#include "engine/render_state.h"

#include <cstdint>

// The image the DIVE buffer holds. Its size is the image size, except while a new size waits
// for its render or after the engine refused one; then it is the size of the image still
// shown. Before the first render it is the image size. Main thread.
inline void ShownImageSize(int32_t* width, int32_t* height) {
    const int32_t bufferWidth = renderState.bufferWidth.load();
    const int32_t bufferHeight = renderState.bufferHeight.load();
    const bool haveImage = bufferWidth > 0 && bufferHeight > 0;
    *width = haveImage ? bufferWidth : renderState.imageWidth;
    *height = haveImage ? bufferHeight : renderState.imageHeight;
}
