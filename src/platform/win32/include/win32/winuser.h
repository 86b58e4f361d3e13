// Part of win32.h: the user interface: messages and the thread queue, windows,
// dialogs, message boxes, menus, icons and painting.
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include "resdata.h"
#include "windef.h"

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    void* hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ENDSESSION = 0x0016;
// The unsigned literal keeps the value positive where LPARAM has 64 bits. It is a bit within
// lParam, so test it with & and not by equality.
constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_CHANGEUISTATE = 0x0127;
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr UINT WM_QUERYUISTATE = 0x0129;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_DROPFILES = 0x0233;
// From here up to WM_APP the numbers belong to the window class. Dialogs already use the first two
// for DM_GETDEFID and DM_SETDEFID, so an application's own messages to a dialog should start at
// WM_APP.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
// Stands in the high word of the DM_GETDEFID reply, with the button's id in the low word. A zero
// reply means no default button, so check this word before using the id.
constexpr WORD DC_HASDEFID = 0x534B;

constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr LRESULT BST_PUSHED = 0x0004;
constexpr LRESULT BST_FOCUS = 0x0008;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr WORD BN_CLICKED = 0;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
// Both bits of WS_BORDER and WS_DLGFRAME: 0x00800000 | 0x00400000. A plain non-zero test also
// succeeds for a window with just a border; compare the masked value with WS_CAPTION.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// The same bit as WS_GROUP, as WS_MAXIMIZEBOX is the same as WS_TABSTOP. Whether the window is a
// control or a frame decides the meaning, so check WS_CHILD first.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;

constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_ABSALIGN = 0x0001;

constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_ICON = 0x0003;
// The low five bits hold one number, not separate flags: SS_ICON (3) contains the bit of SS_CENTER
// (1). Mask first, then compare. SS_NOPREFIX lies outside the mask and can be combined with a
// type.
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOPREFIX = 0x0080;

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
// Button sets are numbers under this mask; MB_RETRYCANCEL (5) contains the bit of MB_YESNO (4), so
// testing a single bit would confuse them.
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
// The default button's index, counted from zero, sits in bits 8 to 11: (0x0100 & MB_DEFMASK) >> 8
// = 1, the second button. The message box limits it to its last button, so with MB_OK it still
// picks OK.
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFMASK = 0x0F00;

// The answers are non-zero because ShowMessageBox takes a result of 0 to mean that no button was
// chosen.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDC_STATIC = -1;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

// Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so mask with 0xFFF0 before
// comparing: 0xF012 becomes SC_MOVE. Ids that an application adds to the system menu should keep
// those bits clear.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int DWLP_MSGRESULT = 0;
// Room for one value of the dialog's creator. The message box keeps its MB_ type in this slot, and
// its dialog procedure reads it back to learn which buttons exist.
constexpr int DWLP_USER = 16;

constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_BUTTON = 0x2000;

// The UIS_ action goes in the low word of wParam and the UISF_ bits in the high word:
// MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS) is 0x00010002 and makes focus cues visible. A window
// starts with both hide bits set.
constexpr WORD UIS_SET = 1;
constexpr WORD UIS_CLEAR = 2;
constexpr WORD UIS_INITIALIZE = 3;
constexpr WORD UISF_HIDEFOCUS = 0x1;
constexpr WORD UISF_HIDEACCEL = 0x2;

constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;

// An integer id in pointer form, not a string. It is inline const because reinterpret_cast is not
// allowed in a constant expression.
inline const LPCSTR RT_DIALOG = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(5));

// ---- the thread message queue ---------------------------------------------

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// Returns 0 on taking WM_QUIT, which ends the usual message loop. Filters of 0 and 0 let all
// messages through.
BOOL GetMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax);
// Turns key messages into WM_CHAR messages, so it goes before DispatchMessage in the loop.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);

inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessageA(h, m, w, l); }
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageA(h, m, w, l); }
inline BOOL PeekMessage(LPMSG msg, HWND h, UINT a, UINT b, UINT r) { return PeekMessageA(msg, h, a, b, r); }
inline BOOL GetMessage(LPMSG msg, HWND h, UINT a, UINT b) { return GetMessageA(msg, h, a, b); }
inline LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageA(msg); }

// ---- windows ---------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc);
// For a child window `menuOrId` carries the control's id cast to HMENU, as the message box does
// for its buttons; GetDlgItem looks controls up by that id.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int cmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsIconic(HWND hWnd);
HWND GetParent(HWND hWnd);
HWND GetOwner(HWND hWnd);  // not Win32's name: GetWindow(hWnd, GW_OWNER)
constexpr UINT GW_OWNER = 4;
HWND GetWindow(HWND hWnd, UINT command);  // GW_OWNER only
HWND SetFocus(HWND hWnd);
// The state of a key as of the last key message this thread took from its queue.
SHORT GetKeyState(int virtKey);
HWND GetFocus();
int GetWindowTextA(HWND hWnd, LPSTR buffer, int maxCount);
BOOL GetClientRect(HWND hWnd, LPRECT rect);
BOOL GetWindowRect(HWND hWnd, LPRECT rect);
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
LONG_PTR GetWindowLongPtrA(HWND hWnd, int index);
// Returns the previous value. Code that replaces GWLP_WNDPROC must keep it and hand on the
// messages it does not handle through CallWindowProcA.
LONG_PTR SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value);
LRESULT CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
int GetSystemMetrics(int index);
// SPI_GETWORKAREA only: the screen's area that windows may take, in `param` (a RECT).
constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID param, UINT winIni);

inline int GetWindowText(HWND h, LPSTR b, int n) { return GetWindowTextA(h, b, n); }
inline LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// ---- dialogs ---------------------------------------------------------------

// The template is the module's RT_DIALOG resource `templateName`.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogFunc, LPARAM initParam);
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATEDATA* tmpl, HWND parent,
                                DLGPROC dialogFunc, LPARAM initParam);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATEDATA* tmpl, HWND parent,
                                DLGPROC dialogFunc, LPARAM initParam);
// Ending is not destroying: the result is recorded and the modal loop stops on it. The message box
// then reads the result, enables its owner again and destroys the window, in that order.
BOOL EndDialog(HWND hDlg, INT_PTR result);
LRESULT DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Non-zero means the message has been dealt with, so the loop must not translate or dispatch it
// again.
BOOL IsDialogMessageA(HWND hDlg, LPMSG msg);
HWND GetDlgItem(HWND hDlg, int id);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous);
int GetDlgCtrlID(HWND hWnd);
// Converts dialog units to pixels: a quarter of the base width across, an eighth of the base
// height down. With base units of 6 by 13, a 50 by 14 button becomes 75 by 23.
BOOL MapDialogRect(HWND hDlg, LPRECT rect);

inline BOOL IsDialogMessage(HWND h, LPMSG m) { return IsDialogMessageA(h, m); }

// Blocks until answered. Called from a thread other than the user-interface one once that is
// running, the box is shown there and `owner` is ignored. Returns 0 if the display cannot be
// started or the box cannot be made; a null caption reads "Error".
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

// ---- menus, icons, painting -------------------------------------------------

HMENU GetSystemMenu(HWND hWnd, BOOL revert);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags);
constexpr UINT MF_BYPOSITION = 0x0400;
inline BOOL AppendMenu(HMENU m, UINT f, UINT_PTR id, LPCSTR t) { return AppendMenuA(m, f, id, t); }

HICON LoadIconA(HINSTANCE instance, LPCSTR name);
inline HICON LoadIcon(HINSTANCE i, LPCSTR n) { return LoadIconA(i, n); }
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
// Pair with EndPaint, passing the same structure, while handling WM_PAINT; the HDC is not to be
// used after that.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps);

// ---- resources ----------------------------------------------------------------

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int maxCount);
