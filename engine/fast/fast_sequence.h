// Evaluation of a sequence of pixel visits as the plain engine makes them, one after another,
// with the values of all pixels still 0 computed ahead, together, on every vector lane.
//
// A value computed ahead is kept aside: it reaches the image and the counters only when the
// visit in order finds the pixel still 0, exactly where the plain evaluation would compute it.
// A pixel that is 0 at a visit was 0 when the values were computed (a visit only ever stores
// into a pixel that was 0), so its value is always there; a folded 0 is simply found again by a
// later visit.
#pragma once

#include "engine/evaluate.h"
#include "engine/fast/fast_job.h"

#include <cstdint>
#include <vector>

struct PixelVisit {
    int32_t col;
    int32_t row;
};

// Scratch of one worker: reused from call to call so rendering allocates only while it grows.
struct SequenceScratch {
    std::vector<PixelVisit> visits;
    std::vector<uint16_t> ahead; // escape counts, 1 .. 32768
    std::vector<int32_t> pending;
    std::vector<double> px;
    std::vector<double> py;
    std::vector<int32_t> counts;
};

SequenceScratch& WorkerScratch();

// ahead[i] = the escape count of the pixel of visit i, for every visit whose pixel is 0 now;
// other entries are left alone. Values already in the job's side image are taken from there, new
// ones are left there for later visits.
void ComputeAhead(const FastJob& job, const PixelVisit* visits, int32_t n, uint16_t* ahead,
                  SequenceScratch& scratch);

// Computes into the job's side image (which must exist) the escape counts of the listed pixels
// that are 0 and have none there yet, each once, all on the vector lanes together; for pixels
// that visits to come will ask for.
void ComputeIntoSide(const FastJob& job, const PixelVisit* visits, int32_t n,
                     SequenceScratch& scratch);

// counts[i] = the escape count of the pixel of visit i, whatever the image holds: from the
// side image, or computed now and left there. Reads neither the image nor a pending mark, so it
// may run beside the render of the same pixels (the survey).
void TrueCounts(const FastJob& job, const PixelVisit* visits, int32_t n, uint16_t* counts,
                SequenceScratch& scratch);

// Every pixel of the rectangle, row by row.
void AppendPixels(std::vector<PixelVisit>& visits, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The corners and every second border pixel, in the order the border test visits them.
void AppendBorder(std::vector<PixelVisit>& visits, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// One visit in order: a set pixel is reused, a 0 pixel takes its count computed ahead,
// folded into its byte.
inline uint8_t VisitPixel(const PixelMap& map, PixelVisit visit, uint16_t ahead, Tally& tally) {
    uint8_t* pixel = PixelAt(map, visit.row, visit.col);
    if (*pixel != 0) {
        tally.reused++;
        return *pixel;
    }
    const uint8_t value = FoldCount(ahead);
    tally.computed++;
    tally.escapes += ahead;
    *pixel = value;
    return value;
}
