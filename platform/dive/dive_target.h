// Where blits land. The window layer registers a provider that finds the window surface at a
// screen position and locks it for the length of one blit; without one (no display, tests) a
// blit goes to the memory surface set with DiveSetMemoryTarget.
#pragma once

#include "platform/os2def.h"

#include <cstdint>

struct DIVE_TARGET {
    uint32_t* pixels; // 0xffRRGGBB words, top row first
    LONG width;
    LONG height;
    LONG stride; // words from one row to the next
};

// Finds and locks the surface whose bottom-left corner lies at the screen point (PM
// coordinates, y upward). Returns false when there is none. release(token, changed) unlocks it
// and, when changed, asks for the surface to be shown.
struct DIVE_TARGET_PROVIDER {
    bool (*acquire)(LONG screenX, LONG screenY, DIVE_TARGET* target, void** token);
    void (*release)(void* token, bool changed);
};

void DiveSetTargetProvider(const DIVE_TARGET_PROVIDER* provider);

// A surface in memory used when no provider is set or the provider finds no window.
// Pass nullptr to remove it.
void DiveSetMemoryTarget(const DIVE_TARGET* target);

// Bits per pixel of the screen; the window layer sets it from the real screen (default 32).
void DiveSetScreenDepth(ULONG bitsPerPixel);
// Size of the screen in pels, reported by DiveQueryCaps; 0 x 0 (the default) means unknown.
void DiveSetScreenSize(ULONG width, ULONG height);
