// Part of win32.h: the shell's calls: files dropped on a window, and the
// notification area's icon and notices.
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include "windef.h"
#include "winuser.h"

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

// An icon of the program's in the notification area (hWnd and uID name it) and
// the notice it shows (NIF_INFO: szInfoTitle, szInfo). On Linux no icon is
// shown: a notice goes to the desktop's notification service, which keeps it
// on its own once it has it; the icon only names the program's notices, and no
// event comes back through uCallbackMessage.
struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    UINT uTimeout;
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    HICON hBalloonIcon;
};
using NOTIFYICONDATA = NOTIFYICONDATAA;

constexpr DWORD NIM_ADD = 0x00000000;
constexpr DWORD NIM_MODIFY = 0x00000001;
constexpr DWORD NIM_DELETE = 0x00000002;
constexpr UINT NIF_MESSAGE = 0x00000001;
constexpr UINT NIF_ICON = 0x00000002;
constexpr UINT NIF_TIP = 0x00000004;
constexpr UINT NIF_INFO = 0x00000010;
constexpr DWORD NIIF_NONE = 0x00000000;
constexpr DWORD NIIF_INFO = 0x00000001;
constexpr DWORD NIIF_WARNING = 0x00000002;
constexpr DWORD NIIF_ERROR = 0x00000003;
constexpr DWORD NIIF_USER = 0x00000004;
constexpr DWORD NIIF_LARGE_ICON = 0x00000020;
constexpr UINT NIN_BALLOONSHOW = WM_USER + 2;
constexpr UINT NIN_BALLOONHIDE = WM_USER + 3;
constexpr UINT NIN_BALLOONTIMEOUT = WM_USER + 4;
constexpr UINT NIN_BALLOONUSERCLICK = WM_USER + 5;

// NIM_ADD makes the icon (FALSE if it is there already), NIM_MODIFY changes it
// and with NIF_INFO and a text gives its notice, without waiting for it;
// NIM_DELETE removes it, once its notices have reached the notification
// service (waiting a moment at most).
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

inline BOOL Shell_NotifyIcon(DWORD m, NOTIFYICONDATAA* d) { return Shell_NotifyIconA(m, d); }
