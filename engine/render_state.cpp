#include "engine/render_state.h"

// Zero-filled as a global: every field is 0, 0.0 or a null handle until something writes it.
RenderState renderState;
