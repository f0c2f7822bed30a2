// The panel's "Demo": a demo view drawn with the palette's generator.
#pragma once

// Makes row NextRandom() % 7 the current view and limit (under viewLock, which the caller must
// not hold). Returns the row.
int ChooseDemoView();
