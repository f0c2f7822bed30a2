// vortexa-render: renders one view exactly as the program does, without a display.
#include "engine/deep/deep_engine.h"
#include "engine/deep/deep_state.h"
#include "engine/diagnostics.h"
#include "engine/fast/fast_engine.h"
#include "engine/fast/machine_load.h"
#include "engine/fast/worker_cores.h"
#include "engine/progress.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "palette/palette.h"
#include "palette/palette_state.h"
#include "palette/random.h"
#include "platform/dive/dive.h"
#include "platform/dos/dos.h"
#include "tools/busy_yield.h"
#include "tools/render_files.h"
#include "tools/render_options.h"
#include "tools/render_output.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void DiagToStderr(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
}

uint32_t renderStartMs = 0;
bool progressShown = false;

// The renderer's own video instance: every job's image is wrapped in a buffer of it, so the
// diagnostics are those of the program.
HDIVE renderInstance = 0;
ULONG renderBuffer = 0;

void ReleaseRenderBuffer() {
    DiveFreeImageBuffer(renderInstance, renderBuffer);
    renderBuffer = 0;
}

void AttachRenderBuffer() {
    const int32_t width = renderState.bufferWidth;
    const int32_t height = renderState.bufferHeight;
    const ULONG rc = DiveAllocImageBuffer(renderInstance, &renderBuffer, FOURCC_LUT8, width, height,
                                          width, renderState.imageBuffer);
    PrintDiag("DiveAllocImageBuffer: %d\n", static_cast<int>(rc));
}

// Progress only for renders that last over a second, on a terminal.
void ProgressToStderr(const char* text) {
    if (static_cast<uint32_t>(EngineMsCount() - renderStartMs) <= 1000) {
        return;
    }
    std::fprintf(stderr, "\rvortexa-render: %s ", text);
    std::fflush(stderr);
    progressShown = true;
}

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "vortexa-render: %s\n", OneLineMessage(message).c_str());
    return status;
}

int Run(int argc, char** argv) {
    // The environment's locale for the messages the system gives and the characters of file
    // names, and only for those: the view record, the last line and every number read are C,
    // so a PNG written under any locale reads back under any other, and the other categories
    // (a file each to read where the locale is not in an archive) would serve nothing. Before
    // the render starts its workers.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    RenderOptions options;
    std::string text;
    RegisterDeepEngines();
    switch (ParseRenderOptions(std::vector<std::string>(argv, argv + argc), &options, &text)) {
    case ParseResult::Help:
    case ParseResult::Version:
        std::fputs((text + '\n').c_str(), stdout);
        return 0;
    case ParseResult::Error:
        return Fail(2, text);
    case ParseResult::Run:
        break;
    }
    RenderOutputs outputs;
    if (!CheckRenderOutputs(options, &outputs, &text)) {
        return Fail(2, text);
    }
    // Read before any output is opened: --from and --png may name the same file.
    if (!options.fromPath.empty()) {
        RenderRecord record;
        if (!ReadRenderRecord(options.fromPath, &record, &text)) {
            return Fail(2, text);
        }
        ApplyRenderRecord(record, &options);
    }

    // Files are checked before the render, so a long render never ends in a write error
    // that could have been seen at once.
    if (!OpenRenderOutputs(&outputs, &text)) {
        return Fail(2, text);
    }

    SetDiagSink(options.quiet ? nullptr : DiagToStderr);
    HDIVE instance = 0;
    const ULONG rc = DiveOpen(&instance, TRUE, nullptr);
    if (rc != DIVE_SUCCESS) {
        char code[24];
        std::snprintf(code, sizeof code, "%04lx", static_cast<unsigned long>(rc));
        return Fail(1, std::string("the video layer did not open (DiveOpen 0x") + code +
                           "); this should never happen, please report it");
    }
    renderInstance = instance;
    SetImageSwapHooks({ReleaseRenderBuffer, AttachRenderBuffer});

    // The start-up palette, then what typing the seed into the colour-seed field gives.
    SeedRandom(4);
    GeneratePalette();
    if (options.haveSeed) {
        SeedColors(options.seed);
    }
    if (options.havePalette) {
        std::memcpy(paletteState.palette, options.palette, sizeof paletteState.palette);
    }

    {
        ViewParams view{};
        int32_t maxIter = 0;
        ResolveView(options, &view.xStart, &view.yStart, &view.xRange, &maxIter);
        ChangeView({.view = view,
                    .maxIter = maxIter,
                    .imageWidth = options.width,
                    .imageHeight = options.height});
        // A view below double precision is held with every digit given; the doubles above
        // stay what its texts read as, for the exact engines.
        if (options.haveView && options.engine != "plain" && options.engine != "fast") {
            DeepView deep;
            std::string why;
            if (ParseDeepView(options.viewTexts[0].c_str(), options.viewTexts[1].c_str(),
                              options.viewTexts[2].c_str(), options.width, options.height, &deep,
                              &why) &&
                (ViewIsDeep(deep, options.width, options.height) || options.engine == "deep")) {
                ChangeDeepView(deep, view);
            }
        }
    }
    SelectRenderEngine(FindRenderEngine(options.engine.c_str()));
    SetFastEngineThreads(options.threads);
    // Counted before this run starts a thread of its own, so that only other programs' count.
    if (RunnableThreadsNow() - 1 >= (FastEngineThreads() + 1) / 2) {
        SetFastEngineTaskArea(kFastBusyTaskArea);
    }
    // A command-line render runs at normal priority, as any program started from a shell;
    // --priority idle lowers this thread and every worker as it joins, as the program does.
    if (options.idlePriority) {
        DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 0, 0);
        SetFastWorkerPriority([] { DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 0, 0); });
    } else {
        SetFastEngineWorkerCores(true);
        // A worker out of work keeps its core rather than yielding it to another program
        // until the next tick (busy_yield.cpp); idle workers yield as they should. Only while
        // no two workers share a core: one kept by a worker out of work would hold up the
        // other's task until the tick (the start-up view on 200 threads took 4 times as long).
        KeepCoresWhenYielding(FastEngineThreads() <= UsableCores());
    }
    // The workers come up while the image and its tables are made.
    if (options.engine != "plain") {
        StartFastEngineWorkers(options.width, options.height);
    }
    if (!options.quiet && isatty(STDERR_FILENO)) {
        progressText = ProgressToStderr;
    } else {
        progressText = [](const char*) {};
    }
    renderStartMs = EngineMsCount();
    RunRenderJob();
    if (progressShown) {
        std::fputs("\n", stderr);
    }

    int status = 0;
    if (renderState.imageBuffer == nullptr || renderState.bufferWidth != options.width ||
        renderState.bufferHeight != options.height) {
        status = Fail(1, "no memory for a " + std::to_string(options.width) + "x" +
                             std::to_string(options.height) + " image; try a smaller --size");
    } else {
        RenderRecord record;
        record.xStart = renderState.job.xStart;
        record.yStart = renderState.job.yStart;
        record.xRange = renderState.job.xRange;
        record.maxIter = renderState.job.maxIter;
        record.width = options.width;
        record.height = options.height;
        record.haveSeed = options.haveSeed;
        record.seed = options.seed;
        RecordPalette(&record, paletteState.palette);
        // A view held in high precision is recorded with every digit of the render's values.
        DeepView deep;
        if (JobDeepView(&deep)) {
            record.deepView = DeepNumberText(deep.xStart) + "," + DeepNumberText(deep.yStart) +
                              "," + DeepNumberText(deep.xRange);
        }
        std::vector<uint8_t> png;
        if (!options.pngPath.empty() &&
            !EncodePngImage(&png, renderState.imageBuffer, options.width, options.height,
                            paletteState.palette, &record)) {
            status = Fail(1, "no memory to encode the PNG for '" + options.pngPath +
                                 "'; try a smaller --size");
        } else if (!WriteRenderOutputs(&outputs, renderState.imageBuffer,
                                       static_cast<size_t>(options.width) * options.height, png,
                                       &text)) {
            status = Fail(1, text);
        }
        if (status == 0) {
            std::printf("computed=%d reused=%d filled=%d seconds=%.3f\n",
                        renderState.pointsComputed.load(), renderState.pointsReused.load(),
                        renderState.pointsFilled.load(), renderState.renderSeconds.load());
            // A last line that was lost is no success either.
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                status = Fail(1, std::string("writing the standard output failed: ") +
                                     std::strerror(errno) + "; check where it goes");
            }
        }
    }

    ReleaseRenderBuffer();
    FreeImageBuffer(renderState.imageBuffer);
    renderState.imageBuffer = nullptr;
    DiveClose(instance);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vortexa-render: out of memory; try a smaller --size\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "vortexa-render: unexpected failure (%s); please report it with the "
                     "command line\n",
                     e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "vortexa-render: unexpected failure; please report it with the "
                             "command line\n");
        return 1;
    }
}
