#include "palette/palette_state.h"

PaletteState paletteState;

void ResetPaletteState() {
    paletteState = {};
}
