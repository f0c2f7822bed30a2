#include "engine/demo_views.h"

#include "engine/view.h"

// Each value is the shortest text that reads back as the stored double.
const DemoView demoViews[DEMO_VIEW_COUNT] = {
    {{0.2754766809984558, -0.00668639865867614, 1.713895637695312e-05}, 255},
    {{-1.742595650710226, -0.01083556127709221, 1.466609776801987e-05}, 256},
    {{-0.1831508196967185, 1.091565334097969, 1.916589855067125e-07}, 4096},
    {{-1.954564999875395, -3.139254979471e-07, 6.255873464172364e-07}, 256},
    {{-0.7771211125, 0.1206469625, 0.0067901625}, 256},
    {{-0.6729795732421876, 0.4553761044921875, 0.0056001923828125}, 256},
    {{-0.7427231454648439, 0.1637488348945312, 0.0003174387890625}, 2048},
};

void SetDemoView(int row) {
    const DemoView& demo = demoViews[row];
    ChangeView({.view = demo.view, .maxIter = static_cast<int32_t>(demo.maxIter)});
}
