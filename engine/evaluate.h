// The escape-time value of one pixel.
#pragma once

#include <cstdint>

// Folds an escape count (1..32768) into the stored byte: 1..255 unchanged, 256 and above
// become (count mod 256) + 1, of which the low 8 bits are kept (511 -> 0).
inline uint8_t FoldCount(int32_t count) {
    if (count >= 256) {
        count = count % 256 + 1;
    }
    return static_cast<uint8_t>(count);
}

// The iteration limit as every engine reads it: the low 16 bits of maxIter as signed, so
// 65536 reads as 0 and 40000 as -25536.
int32_t IterationLimit(int32_t maxIter);

// The escape count of p = c + i*y under z <- z^2 + p with the limit the low 16 bits of
// maxIter read as signed (1..limit + 1; 1 for a limit <= 0 or |p|^2 >= 4).
int32_t EscapeCount(double px, double py, int32_t maxIter);

// Returns the pixel's byte: a non-zero pixel is reused (counted in job.pointsReused);
// otherwise it is computed from the job's tables and limit, stored and counted in
// job.pointsComputed.
uint8_t EvaluatePoint(int32_t col, int32_t row);
