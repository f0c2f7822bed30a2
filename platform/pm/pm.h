// The window-system calls the program makes, under their usual names, emulated on Qt 6.
// Message numbers other than WM_USER and the flag values not fixed by the program are ours.
//
// Threads: the first WinInitialize on the process's main thread starts Qt; that thread (the
// GUI thread) alone creates frames and dialogs. Any thread may post, send, set window texts
// and positions: calls that touch a window of another thread run on that thread, and the
// caller waits, serving calls sent to it meanwhile (so do WinGetMsg and DosWaitThread).
// Mouse input, window-manager closes and control clicks are posted messages (the second press
// of a double click, by Qt's interval and distance, is WM_BUTTONxDBLCLK; the wheel is
// WM_MOUSEWHEEL); WM_SIZE, the
// visible-region pair, WM_CREATE and WM_INITDLG are sent. Handles are numbers: a call with a
// destroyed or unknown handle fails (FALSE, 0, NULLHANDLE) and touches nothing.
// Pels are device pixels: on a scaled screen (device-pixel ratio above 1) positions, sizes,
// mouse points, system values, dialog units and client surfaces all count device pixels, so
// images are shown one pixel to one pixel. Top-level windows and controls can only take
// whole logical pixels, so at a ratio of 2 their sizes in pels come out even.
// Test support (widgets and pixels behind handles): platform/pm/qt/qt_access.h.
#pragma once

#include "platform/os2def.h"

#include <cstdint>

// ---- Message parameters ----------------------------------------------------------------
typedef void* MPARAM;
typedef void* MRESULT;
typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);

#define MPVOID ((MPARAM)0)
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2)                                                                       \
    ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s1)) | ((ULONG)(USHORT)(s2) << 16)))
#define MPFROMP(p) ((MPARAM)(p))
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
#define PVOIDFROMMP(mp) ((void*)(mp))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))

// ---- Special windows ---------------------------------------------------------------------
#define HWND_DESKTOP ((HWND)1)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

// ---- Messages ----------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0007
#define WM_COMMAND 0x0020
#define WM_PAINT 0x0023
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_CONTROL 0x0030
#define WM_INITDLG 0x003B
#define WM_ERASEBACKGROUND 0x004F
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_BUTTON2DOWN 0x0074
#define WM_BUTTON2UP 0x0075
#define WM_BUTTON2DBLCLK 0x0076
// The vertical wheel: mp1 the pointer as for the buttons, mp2's low half the signed delta
// (120 a notch, above 0 away from the user).
#define WM_MOUSEWHEEL 0x0077
#define WM_CHAR 0x007A
#define WM_VRNDISABLED 0x007E
#define WM_VRNENABLED 0x007F
#define WM_REALIZEPALETTE 0x0090
#define WM_USER 0x1000

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};
typedef QMSG* PQMSG;

// WinPeekMsg options.
#define PM_REMOVE 0x0001
#define PM_NOREMOVE 0x0000

// ---- Anchor blocks and queues -----------------------------------------------------------
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG WinGetCurrentTime(HAB hab);

// ---- Classes and windows -------------------------------------------------------------------
#define CS_SIZEREDRAW 0x00000004

#define WS_VISIBLE 0x80000000
#define WS_DISABLED 0x40000000
#define WS_CLIPCHILDREN 0x20000000
#define WS_CLIPSIBLINGS 0x10000000
#define WS_SAVEBITS 0x04000000
#define WS_GROUP 0x00010000
#define WS_TABSTOP 0x00020000

// Frame creation flags; the program's main frame uses 0x1C3B.
#define FCF_TITLEBAR 0x00000001
#define FCF_SYSMENU 0x00000002
#define FCF_MENU 0x00000004
#define FCF_SIZEBORDER 0x00000008
#define FCF_MINBUTTON 0x00000010
#define FCF_MAXBUTTON 0x00000020
#define FCF_MINMAX (FCF_MINBUTTON | FCF_MAXBUTTON)
#define FCF_VERTSCROLL 0x00000040
#define FCF_HORZSCROLL 0x00000080
#define FCF_DLGBORDER 0x00000100
#define FCF_BORDER 0x00000200
#define FCF_SHELLPOSITION 0x00000400
#define FCF_TASKLIST 0x00000800
#define FCF_NOBYTEALIGN 0x00001000

#define FS_DLGBORDER 0x00000004

// WinSetWindowPos flags.
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_ACTIVATE 0x0080
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800

struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
typedef SWP* PSWP;

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE hmod, ULONG idResources,
                        HWND* phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindow(HAB hab, HWND hwnd);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);

// WinQueryWindow commands.
#define QW_PARENT 5
#define QW_OWNER 6
#define QW_CLIENT 7 // our own: the client of a frame

// WinWindowFromID: the id of a frame's client.
#define FID_CLIENT 0x8008

// ---- System values ------------------------------------------------------------------------
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXDLGFRAME 28
#define SV_CYDLGFRAME 29
#define SV_CYTITLEBAR 30
#define SV_CXSIZEBORDER 4
#define SV_CYSIZEBORDER 5
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// ---- Mouse --------------------------------------------------------------------------------
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);

// ---- Keyboard -----------------------------------------------------------------------------
// WM_CHAR, posted to the window with the focus for every key press and release:
// mp1 = flags (KC_*) | repeat count << 16 | hardware scan code << 24,
// mp2 = character | virtual key (VK_*) << 16. A key with a character has KC_CHAR (Ctrl with a
// letter gives the letter, not a control code); a key with a virtual key has KC_VIRTUALKEY.
// WinDefWindowProc gives FALSE: the key was not used.
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define KC_PREVDOWN 0x0080

#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_ENTER 0x1E
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B

#define CHARMSG_FS(mp1) ((USHORT)(uintptr_t)(mp1))
#define CHARMSG_REPEAT(mp1) ((UCHAR)((uintptr_t)(mp1) >> 16))
#define CHARMSG_SCANCODE(mp1) ((UCHAR)((uintptr_t)(mp1) >> 24))
#define CHARMSG_CHR(mp2) ((USHORT)(uintptr_t)(mp2))
#define CHARMSG_VKEY(mp2) ((USHORT)((uintptr_t)(mp2) >> 16))

// ---- Toolkit options (our own) ----------------------------------------------------------------
// How many arguments from argv[i] on form one option of the toolkit under the window system
// (Qt's -platform NAME, -display NAME, -geometry WxH+X+Y, -reverse …, also with two dashes or
// as -name=value): 0 when argv[i] is none, -1 when its value is missing.
int PmToolkitOptionLength(int argc, char* const* argv, int i);
// The program's name and the toolkit options that the first WinInitialize hands to the
// toolkit (copied; call before it). Without a call the toolkit gets the program's name only.
void PmSetToolkitOptions(int argc, char* const* argv);

// ---- Dialogs ------------------------------------------------------------------------------
// Window classes of dialog items, as in a dialog template.
#define WC_FRAME ((PCSZ)(uintptr_t)0xffff0001u)
#define WC_BUTTON ((PCSZ)(uintptr_t)0xffff0003u)
#define WC_STATIC ((PCSZ)(uintptr_t)0xffff0005u)
#define WC_ENTRYFIELD ((PCSZ)(uintptr_t)0xffff0006u)

#define ES_LEFT 0x00000000
#define ES_CENTER 0x00000001
#define ES_RIGHT 0x00000002
#define ES_AUTOSCROLL 0x00000004
#define ES_MARGIN 0x00000008
#define ES_READONLY 0x00000040

#define SS_TEXT 0x0001
#define SS_GROUPBOX 0x0002
#define DT_LEFT 0x00000000
#define DT_TOP 0x00000000
#define DT_CENTER 0x00000100
#define DT_RIGHT 0x00000200

#define BS_PUSHBUTTON 0
#define BS_CHECKBOX 1
#define BS_AUTOCHECKBOX 2
#define BS_RADIOBUTTON 3
#define BS_AUTORADIOBUTTON 4
#define BS_DEFAULT 0x0400

// Results of dismissed dialogs.
#define DID_OK 1
#define DID_CANCEL 2

// WM_CONTROL notification codes of buttons.
#define BN_CLICKED 1
// WM_COMMAND sources.
#define CMDSRC_PUSHBUTTON 1

// A dialog template held as data: the frame and its items in template order.
// Positions and sizes are dialog units, origin at the lower left, y upward.
struct DLGITEMDEF {
    ULONG id;
    PCSZ windowClass; // WC_BUTTON, WC_ENTRYFIELD, WC_STATIC
    PCSZ text;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG style;
    PCSZ font; // PP_FONTNAMESIZE, e.g. "8.Helv"; nullptr inherits the frame's
};

struct DLGTEMPLATEDEF {
    ULONG id;
    USHORT codepage;
    PCSZ title;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG style;       // frame style (WS_VISIBLE, FS_DLGBORDER …)
    ULONG createFlags; // the frame's control data: FCF_ flags
    PCSZ font;         // the frame's PP_FONTNAMESIZE
    ULONG focusItem;   // 0: no initial focus item
    const DLGITEMDEF* items;
    ULONG itemCount;
};

// Resources linked into the executable: a table the program binds once at start.
#define RT_DIALOG 5
#define RT_DLGINCLUDE 16
struct PMRESOURCE {
    ULONG type; // RT_DIALOG: data is a DLGTEMPLATEDEF; RT_DLGINCLUDE: data is the header name
    ULONG id;
    const void* data;
};
BOOL WinBindResources(HMODULE hmod, const PMRESOURCE* table, ULONG count);

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);

// ---- Painting and drawing ---------------------------------------------------------------
#define PU_PELS 0x00000008
#define GPIT_MICRO 0x00001000
#define GPIA_ASSOC 0x00004000
#define FM_DEFAULT 0
#define FM_OVERPAINT 2
#define FM_XOR 4
#define CLR_WHITE (-2)
#define CLR_BLACK (-1)
#define DRO_FILL 1
#define DRO_OUTLINE 2
#define DRO_OUTLINEFILL 3
#define GPI_ERROR 0
#define GPI_OK 1
#define RGN_ERROR 0
#define RGN_NULL 1
#define RGN_RECT 2
#define RGN_COMPLEX 3

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
HDC WinOpenWindowDC(HWND hwnd);
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiAssociate(HPS hps, HDC hdc);
BOOL GpiDestroyPS(HPS hps);
BOOL GpiSetMix(HPS hps, LONG lMixMode);
BOOL GpiSetColor(HPS hps, LONG lColor);
BOOL GpiMove(HPS hps, PPOINTL pptlPoint);
LONG GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound);

// ---- Visible regions ----------------------------------------------------------------------
#define RECTDIR_LFRT_TOPBOT 1
#define RECTDIR_LFRT_BOTTOP 2
struct RGNRECT {
    ULONG ircStart;
    ULONG crc;
    ULONG crcReturned;
    ULONG ulDirection;
};
typedef RGNRECT* PRGNRECT;

BOOL WinSetVisibleRegionNotify(HWND hwnd, BOOL fEnable);
HRGN GpiCreateRegion(HPS hps, LONG lCount, const RECTL* arclRectangles);
LONG WinQueryVisibleRegion(HWND hwnd, HRGN hrgn);
BOOL GpiQueryRegionRects(HPS hps, HRGN hrgn, PRECTL prclBound, PRGNRECT prgnrcControl,
                         PRECTL prclRect);
BOOL GpiDestroyRegion(HPS hps, HRGN hrgn);

// ---- Profile ------------------------------------------------------------------------------
BOOL WinStoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd);
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd);

// ---- Message boxes ------------------------------------------------------------------------
#define MB_OK 0x0000
#define MB_INFORMATION 0x0030
#define MB_ERROR 0x0040
#define MBID_OK 1
#define MBID_ERROR 0xffff
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);
