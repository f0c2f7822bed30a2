// What every helper of one fast render shares: the job's image, tables and limit, the abort
// flag, and one slot of counters per worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The counters one worker has added up. Only that worker writes them; the render thread reads
// them for progress while the render runs and adds them up when it ends.
struct alignas(64) FastCounterSlot {
    std::atomic<uint64_t> computed;
    std::atomic<uint64_t> reused;
    std::atomic<uint64_t> filled;
    std::atomic<uint64_t> escapes; // escape counts of the computed points, for the benchmarks
};

struct SurveyPool;

// Pixels kept apart from the image: those of rows row .. row + rows - 1 and columns col .. col +
// cols - 1 (one of the two counts is 1, the other 2 or more) are pixels[0 ..] in order. None
// where rows is 0.
struct KeptLine {
    uint8_t* pixels;
    int32_t row;
    int32_t col;
    int32_t rows;
    int32_t cols;
};

struct FastJob {
    uint8_t* image;
    // A part rendered ahead (run_ahead.cpp) keeps the row or column it shares with a part
    // still being rendered apart from the image; none for the render itself.
    KeptLine line;
    int32_t width;
    int32_t height;
    const double* xCoord;
    const double* yCoord;
    int32_t limit; // the low 16 bits of maxIter, signed
    const std::atomic<int32_t>* abort;
    FastCounterSlot* slots; // one per thread of the arena
    int32_t slotCount;
    // Escape counts computed ahead and not yet needed, per pixel, 0 when none (nullptr for
    // images too large to keep one). A part that splits leaves them to its parts; the survey
    // (fast_survey.cpp) writes into it beside the render, so every entry is read and written
    // whole, atomically (SideCount, SetSideCount), and holds 0 or the pixel's true count.
    uint16_t* side;
    // Where set, the escape count of a pixel comes from here instead of the vector kernel over
    // the coordinate tables (views below double precision).
    int32_t (*pixelCount)(const void* context, int32_t col, int32_t row);
    const void* pixelContext;
    // Parts of at least this many pixels ((h + 1) * (k + 1) for halves h and k) become tasks
    // of their own.
    int64_t taskArea;
    // Where set, idle workers compute ahead the counts of parts that wait for a shared line
    // (fast_survey.cpp).
    SurveyPool* surveys;
    // Splits whose parts have at least this many pixels render the parts that wait for a shared
    // row or column at once (run_ahead.cpp); 0 for never.
    int64_t aheadArea;
};

// Where a job's pixels are, held apart from the job: a loop of visits keeps a copy of its own
// in registers, where the job's fields would be read again after every write to the image
// (which, as bytes, might alias them).
struct PixelMap {
    uint8_t* image;
    KeptLine line;
    size_t width;
};

inline PixelMap MapPixels(const FastJob& job) {
    return {job.image, job.line, static_cast<size_t>(job.width)};
}

inline bool OnLine(const KeptLine& line, int32_t row, int32_t col) {
    return static_cast<uint32_t>(row - line.row) < static_cast<uint32_t>(line.rows) &&
           static_cast<uint32_t>(col - line.col) < static_cast<uint32_t>(line.cols);
}

inline uint8_t* PixelAt(const PixelMap& map, int32_t row, int32_t col) {
    const KeptLine& line = map.line;
    return OnLine(line, row, col) ? line.pixels + ((row - line.row) + (col - line.col))
                                  : map.image + static_cast<size_t>(row) * map.width + col;
}

inline uint8_t* PixelAt(const FastJob& job, int32_t row, int32_t col) {
    return PixelAt(MapPixels(job), row, col);
}

// Sets columns x1 .. x2 of the row to value, any pixel of the line among them in the line.
inline void FillRow(const PixelMap& map, int32_t row, int32_t x1, int32_t x2, uint8_t value) {
    uint8_t* pixels = map.image + static_cast<size_t>(row) * map.width;
    const KeptLine& line = map.line;
    if (static_cast<uint32_t>(row - line.row) < static_cast<uint32_t>(line.rows)) {
        const int32_t c = line.col;
        if (line.cols > 1) {
            // The line is this row, and spans every column a part fills.
            std::memset(line.pixels + (x1 - c), value, static_cast<size_t>(x2 - x1 + 1));
            return;
        }
        if (c >= x1 && c <= x2) {
            std::memset(pixels + x1, value, static_cast<size_t>(c - x1));
            line.pixels[row - line.row] = value;
            std::memset(pixels + c + 1, value, static_cast<size_t>(x2 - c));
            return;
        }
    }
    std::memset(pixels + x1, value, static_cast<size_t>(x2 - x1 + 1));
}

// Counts of one piece of work, kept in registers and handed to the worker's slot in one go;
// also the sum of every slot when the render ends.
struct Tally {
    uint64_t computed = 0;
    uint64_t reused = 0;
    uint64_t filled = 0;
    uint64_t escapes = 0;
};

// The calling worker's slot: its index in the render's arena; work run outside the arena (a
// test driving the subdivision directly) uses the last slot.
int FastWorkerIndex(const FastJob& job);

// Adds the tally to the calling worker's slot and clears it.
void FlushTally(const FastJob& job, Tally& tally);

// The sum of every slot of the job.
Tally SumSlots(const FastJob& job);

// A side image entry is 0, the pixel's true count, or kSidePending: a count its writer is
// computing, which no one takes for a count (the survey computes the pixel itself).
constexpr uint16_t kSidePending = 0xffff;
inline uint16_t SideCount(const FastJob& job, size_t offset) {
    return std::atomic_ref<uint16_t>(job.side[offset]).load(std::memory_order_relaxed);
}
inline void SetSideCount(const FastJob& job, size_t offset, uint16_t count) {
    std::atomic_ref<uint16_t>(job.side[offset]).store(count, std::memory_order_relaxed);
}

inline bool Aborted(const FastJob& job) {
    return job.abort->load(std::memory_order_relaxed) != 0;
}
