// Part of win32.h: the common dialogs (the open-file dialog).
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include "windef.h"

// Declares the structure that carries data to and from the open-file dialog, with its flags. The
// caller must supply the buffer lpstrFile and its size nMaxFile. On success the path is written
// there, and nFileOffset and nFileExtension index into it.
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
};

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// FALSE means no choice was made, or the path with its terminator exceeds nMaxFile.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
