// Part of win32.h: the common controls (the progress bar).
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include "winuser.h"

// Declares the progress bar's messages, style and class flags, and the structure that
// InitCommonControlsEx takes.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

// Numbers above WM_USER have meaning only per window class; NIN_BALLOONSHOW has the same value as
// PBM_SETPOS.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;

constexpr DWORD PBS_SMOOTH = 0x0001;

constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
