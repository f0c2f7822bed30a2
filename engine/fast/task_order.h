// Which parts of a split may run at once. Parts that share no pixel cannot affect each other:
// neither reads or writes a pixel of the other, and their counters simply add up. Parts that
// share a line keep the order 1, 2, 3, 4 between them.
//   both extents odd: all four parts are disjoint;
//   only x2 - x1 odd: 1 and 4 share a row, 2 and 3 share it too: (1 then 4) beside (2 then 3);
//   only y2 - y1 odd: 1 and 2 share a column, 3 and 4 too: (1 then 2) beside (3 then 4);
//   both even: every part touches the centre pixel, so all run in order.
// With a survey under way (fast_survey.h), it hears of the tasks spawned here, which go first.
#pragma once

#include "engine/fast/fast_survey.h"
#include "engine/fast/task_spawn.h"

template <class Part> void RunPartsInOrder(bool xOdd, bool yOdd, Part& part, SurveyPool* surveys) {
    struct Chains {
        Part* part;
        SurveyPool* surveys;
        int first[4];
        int second[4];
    };
    Chains chains{&part, surveys, {0, 1, 2, 3}, {-1, -1, -1, -1}};
    int count = 4;
    if (xOdd && !yOdd) {
        chains = {&part, surveys, {0, 1}, {3, 2}};
        count = 2;
    } else if (!xOdd && yOdd) {
        chains = {&part, surveys, {0, 2}, {1, 3}};
        count = 2;
    } else if (!xOdd && !yOdd) {
        for (int p = 0; p < 4; p++) {
            part(p);
        }
        return;
    }
    if (surveys != nullptr) {
        RenderTasksWaiting(surveys, count);
    }
    HandOver();
    RunTogether(
        [](void* context, int which) {
            HandOver();
            Chains& c = *static_cast<Chains*>(context);
            if (c.surveys != nullptr) {
                RenderTaskStarted(c.surveys);
            }
            (*c.part)(c.first[which]);
            if (c.second[which] >= 0) {
                (*c.part)(c.second[which]);
            }
            HandOver();
        },
        &chains, count);
    HandOver();
}
