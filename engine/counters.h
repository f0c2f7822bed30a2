// The job's counters as the main thread sees them.
#pragma once

// Publishes the job's plain counters to the atomic counters of renderState.
void PublishCounters();
