// The help window, loaded from its template on the first F1 and shown again on the next.
#include "display/help_window.h"

#include "display/display_state.h"
#include "platform/pm/pm.h"
#include "resources/help_dlg.h"

void ShowHelp() {
    if (displayState.helpWindow != NULLHANDLE) {
        WinShowWindow(displayState.helpWindow, TRUE);
        return;
    }
    // The default procedure hides the dialog on its button and on a close.
    displayState.helpWindow = WinLoadDlg(HWND_DESKTOP, displayState.mainFrame, WinDefDlgProc,
                                         NULLHANDLE, IDD_HELP, nullptr);
}

void DestroyHelp() {
    WinDestroyWindow(displayState.helpWindow);
    displayState.helpWindow = NULLHANDLE;
}
