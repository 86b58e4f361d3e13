// Part of win32.h: text encoding. The 8-bit calls take and give UTF-8 here:
// the process's ANSI code page is UTF-8.
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include "windef.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr UINT ERROR_INSUFFICIENT_BUFFER = 122;
constexpr UINT ERROR_NO_UNICODE_TRANSLATION = 1113;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBOOL = BOOL*;
UINT GetACP();
// CP_ACP and CP_UTF8 only. A length of -1 includes the terminating zero; a size
// of 0 asks for the length needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int size,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);
