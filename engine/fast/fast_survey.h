// The survey: idle workers compute ahead, from the top rows down, the escape counts the render
// will ask for, so that a part waiting in a chain for a line it shares with the part before it
// (task_order.h) mostly finds its counts waiting in the side image when its turn comes.
//
// The survey subdivides as the render does, but decides on the pixels' true counts, with no
// order between parts: a shared line's pixels may later hold a fill of the part before, which
// it cannot know, so it may compute a count no visit asks for (work in vain, never a different
// byte). It writes nothing but side image entries, each 0 or the pixel's true count, so it
// runs beside the render.
#pragma once

#include "engine/fast/fast_job.h"

#include <tbb/task_arena.h>

#include <cstdint>

// Whether a survey pays for the render of the rectangle on that many workers: only where the
// parts wait for one another at every level down to the task size (an even extent at each:
// a mirrored half of 2^n + 1 rows, as the start-up view's), so that one long chain of rows
// leaves most workers idle, and there are many workers to spare beside it. Elsewhere the
// render already keeps the workers busy and a survey only adds work. It needs the side image
// and the vector kernel: an engine's own, costlier pixel function computes no pixel ahead of
// its visit.
bool WorthASurvey(const FastJob& job, int32_t workers, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2);

// The survey of one render (job.surveys), run as tasks of arena by at most workers - 1
// workers at once. CloseSurveys waits for its tasks to end (after EndSurveys, or an abort)
// and frees it.
SurveyPool* OpenSurveys(const FastJob& job, tbb::task_arena& arena, int32_t workers);
void CloseSurveys(SurveyPool* pool);

// Surveys the rectangle; EndSurveys once the render is done.
void SurveyAhead(SurveyPool* pool, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void EndSurveys(SurveyPool* pool);

// The render's own tasks: count spawned and waiting for a worker, and one of them started.
// While any waits, no survey task goes on.
void RenderTasksWaiting(SurveyPool* pool, int32_t count);
void RenderTaskStarted(SurveyPool* pool);
