// Basic types shared by the window, video and control-program layers.
// Handles are numbers looked up in tables, never pointers, so a stale handle fails cleanly.
#pragma once

#include <cstdint>

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef char CHAR;
typedef ULONG BOOL;
typedef ULONG APIRET;
typedef char* PSZ;
typedef const char* PCSZ;
typedef char* PCH;
typedef void* PVOID;
typedef BYTE* PBYTE;
typedef ULONG* PULONG;

typedef ULONG LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HWND;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HRGN;
typedef LHANDLE HMODULE;
typedef ULONG TID;
typedef TID* PTID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define NULLHANDLE ((LHANDLE)0)
#define NO_ERROR 0

struct POINTL {
    LONG x;
    LONG y;
};
typedef POINTL* PPOINTL;

// Rectangles count y upward; xRight and yTop are exclusive.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
typedef RECTL* PRECTL;

struct SIZEL {
    LONG cx;
    LONG cy;
};
typedef SIZEL* PSIZEL;
