// The views every benchmark runs over: the start-up view and the seven demo views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BenchView {
    std::string name;
    int demoRow; // -1: the start-up view for the size
};

std::vector<BenchView> BenchViews();

// Sets the view, limit and size in renderState, as the program would before a render.
void SetBenchView(const BenchView& view, int32_t width, int32_t height);

// Silenced diagnostics for the whole run; the last image freed at its end.
void OpenBenchRun();
void CloseBenchRun();
