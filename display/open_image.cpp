#include "display/open_image.h"

#include "display/display_state.h"
#include "engine/deep/deep_state.h"
#include "engine/deep/deep_view.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "palette/palette_state.h"
#include "panel/control_panel.h"
#include "panel/history.h"
#include "platform/dive/dive.h"
#include "platform/pm/files.h"
#include "worker/render_thread.h"
#include "worker/worker_state.h"

#include <cstring>

namespace {

void Tell(const std::string& text) {
    WinMessageBox(HWND_DESKTOP, displayState.mainFrame, text.c_str(), "Vortexa: Open", 0,
                  MB_OK | MB_ERROR);
}

} // namespace

std::string RecordErrorText(const std::string& source, const RecordError& error) {
    const std::string only = "; only a PNG saved by Vortexa or written by vortexa-render --png "
                             "can be opened";
    switch (error.problem) {
    case RecordProblem::None:
        return source + " was read";
    case RecordProblem::NotAFile:
        return source + " is not a regular file (missing, a folder, a FIFO or a device)" + only;
    case RecordProblem::NotReadable:
        return source + " is not a readable PNG image" +
               (error.detail.empty() ? "" : " (" + error.detail + ")") + only;
    case RecordProblem::Damaged:
        return source + " is a damaged PNG image (" + error.detail + ")" + only;
    case RecordProblem::MissingKey:
        return source + " holds no " + error.key + " text, so it does not say which view it shows" +
               only;
    case RecordProblem::BadValue:
        return source + " has " + error.key + " '" + error.value + "', where " + error.expected +
               " belongs; it cannot be rendered again";
    case RecordProblem::NewerVersion:
        return source + " was written by a newer Vortexa (" + error.key + " " + error.value +
               "); open it with that version";
    }
    return source + " cannot be opened";
}

void TakeRecordedView(const ImageRecord& record) {
    const int32_t width = renderState.imageWidth;
    const int32_t height = renderState.imageHeight;
    const ViewParams doubles{record.xStart, record.yStart, record.xRange};
    ChangeView({.view = doubles, .maxIter = record.maxIter});
    // A view below double precision keeps every recorded digit, as vortexa-render --from does.
    if (!record.deepView.empty()) {
        const std::string& text = record.deepView;
        const size_t first = text.find(',');
        const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
        if (second != std::string::npos) {
            const std::string x = text.substr(0, first);
            const std::string y = text.substr(first + 1, second - first - 1);
            const std::string r = text.substr(second + 1);
            DeepView deep;
            std::string why;
            if (ParseDeepView(x.c_str(), y.c_str(), r.c_str(), width, height, &deep, &why) &&
                ViewIsDeep(deep, width, height))
                ChangeDeepView(deep, doubles);
        }
    }
    RecordedPalette(record, paletteState.palette);
    paletteState.colorSeed = record.haveSeed ? record.seed : 4;
    // Ctrl+C names the seed of the colours shown, which is now the record's.
    paletteState.haveShownSeed = record.haveSeed;
    paletteState.shownSeed = record.seed;
    DiveSetSourcePalette(workerState.diveInstance, 0, 256,
                         reinterpret_cast<PBYTE>(paletteState.palette));
}

void ShowRecordedView(const ImageRecord& record) {
    TakeRecordedView(record);
    PushView();
    RenderCurrentView(displayState.controlPanel);
}

bool OpenImageFile(const std::string& path) {
    ImageRecord record;
    RecordError error;
    if (!ReadImageRecordFile(path.c_str(), &record, &error)) {
        Tell(RecordErrorText("'" + path + "'", error) + ". Nothing was changed.");
        return false;
    }
    ShowRecordedView(record);
    return true;
}

void OpenImage() {
    FILEDLG dialog = {};
    dialog.cbSize = sizeof dialog;
    dialog.fl = FDS_OPEN_DIALOG | FDS_CENTER;
    dialog.pszTitle = "Open image";
    std::strcpy(dialog.szFullFile, "*.png");
    if (WinFileDlg(HWND_DESKTOP, displayState.mainFrame, &dialog) == NULLHANDLE ||
        dialog.lReturn != DID_OK)
        return;
    OpenImageFile(dialog.szFullFile);
}

bool OpenStartFile(const char* path) {
    ImageRecord record;
    RecordError error;
    if (!ReadImageRecordFile(path, &record, &error)) {
        // Built by appending: GCC 12 warns wrongly (-Wrestrict) about "'" + string at -O2.
        std::string quoted = "'";
        quoted += path;
        quoted += '\'';
        Tell(RecordErrorText(quoted, error) + ". Vortexa starts with its start-up view.");
        return false;
    }
    TakeRecordedView(record);
    // The opened view is the first entry, in place of the start-up view.
    SetHistoryPos(0);
    PushView();
    RefreshPanel(displayState.controlPanel);
    return true;
}
