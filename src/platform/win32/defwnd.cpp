// The default window procedure: what a window does with a message its own
// procedure leaves alone, the system commands among them.
#include "backend.h"
#include "internal.h"

namespace {

// The system commands: closing, the window's boxes, moving by the caption and
// sizing by the frame, where the window has them.
void SystemCommand(HWND hwnd, const core::Window* w, WPARAM command) {
    // Windows keeps the low four bits of a system command for itself, so they are masked off:
    // 0xF012, a drag by the caption, is handled as SC_MOVE (0xF010).
    switch (command & 0xFFF0) {
        // Goes through WM_CLOSE instead of destroying the window, so its own procedure can refuse;
        // a dialog turns it into its Cancel command.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE:
            // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both are compared: a
            // window with just a border has no caption to move by.
            if ((w->style & WS_CAPTION) == WS_CAPTION && !IsIconic(hwnd)) backend::MoveSizeNative(hwnd, false);
            break;
        case SC_SIZE:
            if ((w->style & WS_THICKFRAME) && !IsIconic(hwnd)) backend::MoveSizeNative(hwnd, true);
            break;
        default: break;
    }
}

// Focus and mnemonic cues: asked for from any window, decided by its top-level
// window, told to the window and its controls.
LRESULT UiState(HWND hwnd, core::Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A dialog's Tab key, for example, arrives as UIS_CLEAR in the low word and UISF_HIDEFOCUS in
    // the high word.
    const WORD action = LOWORD(wParam), flags = HIWORD(wParam);
    if (msg == WM_CHANGEUISTATE) {
        // Each child hands the request to its parent, until a window without WS_CHILD decides.
        if (w->style & WS_CHILD) return SendMessageA(w->parent, msg, wParam, lParam);
        WORD state = w->uiState;
        if (action == UIS_SET) state |= flags;
        if (action == UIS_CLEAR) state &= static_cast<WORD>(~flags);
        // The new state is worked out on a copy and stored by the WM_UPDATEUISTATE handler below.
        // If nothing would change, nothing is sent, so a second Tab does not go through all the
        // controls again.
        if (state != w->uiState) SendMessageA(hwnd, WM_UPDATEUISTATE, wParam, 0);
        return 0;
    }
    if (msg == WM_UPDATEUISTATE) {
        if (action == UIS_SET) w->uiState |= flags;
        if (action == UIS_CLEAR) w->uiState &= static_cast<WORD>(~flags);
        // The flag says hide while the backend asks whether to show, hence the negation. Children
        // store the state too, but only the top-level window passes it on.
        if (!(w->style & WS_CHILD)) backend::SetNativeFocusCues(hwnd, !(w->uiState & UISF_HIDEFOCUS));
        // A child whose procedure leaves the message to DefWindowProcA comes back here and passes
        // it to its own children.
        for (HWND child : core::Children(hwnd)) SendMessageA(child, WM_UPDATEUISTATE, wParam, 0);
        return 0;
    }
    return w->uiState;  // WM_QUERYUISTATE
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    core::Window* w = core::Find(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            SystemCommand(hwnd, w, wParam);
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            {
                // The lock covers just the assignment and is released before the backend is
                // called. A null text is stored as an empty one.
                std::lock_guard<std::recursive_mutex> guard(core::TableLock());
                w->text = text ? text : "";
            }
            backend::SetNativeText(hwnd, w->text);
            return TRUE;
        }
        case WM_CHANGEUISTATE:
        case WM_UPDATEUISTATE:
        case WM_QUERYUISTATE:
            return UiState(hwnd, w, msg, wParam, lParam);
        case WM_GETTEXT:
            return GetWindowTextA(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            // Counts bytes without the terminating null, so a buffer for WM_GETTEXT needs one
            // more.
            return static_cast<LRESULT>(w->text.size());
        case WM_SETICON: {
            HICON icon = reinterpret_cast<HICON>(lParam);
            // Any wParam other than ICON_BIG means the small icon. The replaced handle goes back
            // to the caller and is not destroyed here.
            HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
            HICON old = slot;
            slot = icon;
            backend::SetNativeIcon(hwnd, icon, wParam == ICON_BIG);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Nothing is drawn, but the pair still runs: on Windows it is what marks the area as
            // painted.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND: {
            RECT rc;
            GetClientRect(hwnd, &rc);
            // Without a device context nothing is filled, yet the answer is still 1, for erased.
            if (wParam) backend::FillBackground(reinterpret_cast<HDC>(wParam), rc);
            return 1;
        }
        default:
            return 0;
    }
}
