/*
 * One draw picks the view; the history stays untouched.
 */
#include "panel/demo_pick.h"

#include "engine/demo_views.h"
#include "palette/random.h"

int ChooseDemoView() {
    // Draw 16838 gives row 3.
    const int row = NextRandom() % DEMO_VIEW_COUNT;
    SetDemoView(row);
    return row;
}
