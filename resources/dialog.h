/* Control ids of the control panel, shared by the dialog template and the panel's procedure.
   Kept as plain defines so a resource script can include it too. */
#ifndef VORTEXA_DIALOG_H
#define VORTEXA_DIALOG_H

#define IDD_CONTROLPANEL 100

#define IDE_SECONDS 101
#define IDE_SQUARED 102
#define IDE_REUSED 103
#define IDE_XSTART 104
#define IDE_YSTART 105
#define IDE_XRANGE 106
#define IDE_ITERATIONS 107
#define IDG_STATISTICS 109
#define IDT_SECONDS 110
#define IDT_SQUARED 111
#define IDT_REUSED 112
#define IDE_WIDTH 113
#define IDE_HEIGHT 114
#define IDT_XSTART 115
#define IDT_YSTART 116
#define IDT_XRANGE 117
#define IDT_ITERATIONS 118
#define IDB_RESTART 119
#define IDT_TIMES 120
#define IDB_SNAP22 121
#define IDB_CALC 122
#define IDB_SNAP11 123
#define IDR_SIZE640 125
#define IDR_SIZE800 126
#define IDR_SIZE1024 127
#define IDR_FITSCREEN 128
#define IDR_CUSTOM 129
#define IDB_BACK 130
#define IDB_DEMO 131
#define IDE_COLORSEED 134
#define IDB_COLORSEED 135
#define IDB_FORWARD 138

#endif
