// Part of win32.h: the shell's calls: splitting a command line into arguments,
// and files dropped on a window.
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include "windef.h"
#include "winnls.h"

// Splits a command line as the C runtime does: the program's name up to the
// first space (quotes only group), then arguments separated by spaces, where
// quotes group, 2n backslashes before a quote give n and 2n+1 give n and a
// literal quote. One block (LocalFree frees it) of `*count` pointers and texts.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);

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
