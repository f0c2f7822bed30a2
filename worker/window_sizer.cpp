#include "worker/window_sizer.h"

namespace {
MainWindowSizerFn installedSizer = nullptr;
}

void SetMainWindowSizer(MainWindowSizerFn sizer) {
    installedSizer = sizer;
}

void SizeMainWindow(int32_t width, int32_t height) {
    if (installedSizer != nullptr) {
        installedSizer(width, height);
    }
}
