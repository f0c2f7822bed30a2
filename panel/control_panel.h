// The control panel: its dialog procedure and the steps its buttons share.
// Everything runs on the main thread; the panel keeps no state of its own.
#pragma once

#include "platform/pm/pm.h"

#include <cstdint>

// Size of the one text buffer the panel formats into, terminating zero included.
#define PANEL_TEXT_SIZE 88

MRESULT ControlPanelProc(HWND panel, ULONG message, MPARAM mp1, MPARAM mp2);

// Shows the statistics of the last render, the view, the limit, the size and the colour seed.
void RefreshPanel(HWND panel);
// Takes the typed view, limit and size into the render state (the width made a multiple of 4
// below 4096); does not resize the main window.
void ReadViewFields(HWND panel);
// A size preset: resizes the main window, and renders only when the size changes.
void ApplyImageSize(int32_t width, int32_t height, HWND panel);
// Shows the current view and asks for it, cutting a running render short.
void RenderCurrentView(HWND panel);
