#include "display/display_state.h"

DisplayState displayState;

void ResetDisplayState() {
    displayState = {};
}
