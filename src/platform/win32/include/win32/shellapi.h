// Part of win32.h: the shell's calls: files dropped on a window.
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include "windef.h"

// Files dropped on a window that accepts them arrive as WM_DROPFILES with an
// HDROP in wParam; the receiver asks for the names and then frees it.
struct HDROP__;
using HDROP = HDROP__*;
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Otherwise the length of file `index`'s
// name (without the terminating zero); with a buffer, the name, cut to fit.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);

inline UINT DragQueryFile(HDROP d, UINT i, LPSTR b, UINT s) { return DragQueryFileA(d, i, b, s); }
