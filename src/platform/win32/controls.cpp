// The standard controls: buttons, static controls and the progress bar of the
// common controls.
#include <algorithm>

#include "backend.h"
#include "internal.h"

namespace {

// Goes from false to true and is not set back here, so a second InitCommonControlsEx changes
// nothing.
bool g_progressRegistered = false;

}  // namespace

namespace core {

void RegisterProgressClass() { g_progressRegistered = true; }
bool IsProgressClassRegistered() { return g_progressRegistered; }

// Space goes through the button's own messages: key down sends BM_SETSTATE, key up sends
// BM_SETSTATE and then BM_CLICK, and only BM_CLICK reaches the parent as WM_COMMAND. A button
// without a parent, or a disabled one, swallows the click.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    switch (msg) {
        case BM_CLICK:
            if (w && IsWindowEnabled(hwnd) && w->parent) {
                // Sent, not posted: the parent's handler runs before this returns and may destroy
                // the button, so `w` is not used afterwards.
                SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), BN_CLICKED),
                             reinterpret_cast<LPARAM>(hwnd));
            }
            return 0;
        // Space presses the focused button: down with the key, clicked when it is let go.
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) SendMessageA(hwnd, BM_SETSTATE, TRUE, 0);
            return 0;
        case WM_KEYUP:
            // Requiring `pushed` keeps a key-up from clicking when the key went down while another
            // window had the focus. The button is released first, so the parent's handler already
            // finds it up.
            if (wParam == VK_SPACE && w && w->pushed) {
                SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
                SendMessageA(hwnd, BM_CLICK, 0, 0);
            }
            return 0;
        case BM_SETSTATE:
            if (w) {
                w->pushed = wParam != 0;
                backend::SetNativePushed(hwnd, w->pushed);
            }
            return 0;
        case BM_GETSTATE:
            return (w && w->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
        case WM_GETDLGCODE:
            // The dialog manager finds and moves the default button by these codes, so they must
            // follow the style that BM_SETSTYLE writes.
            return DLGC_BUTTON |
                   ((w && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case BM_SETSTYLE:
            if (w) {
                // Only the low 16 bits hold button styles; the WS_ bits above them stay. A style
                // of 0x50010000 with wParam 1 becomes 0x50010001, still a visible child and tab
                // stop.
                w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
                backend::SetNativeDefault(hwnd, (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            }
            return 0;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The bar keeps its position inside its range, as the common control does.
LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The lower limit is applied last, so it wins in a reversed range: with limits 10 and 5,
    // position 7 becomes 5 and then 10.
    auto clamp = [w] { w->progPos = std::max(w->progMin, std::min(w->progPos, w->progMax)); };
    switch (msg) {
        case PBM_SETRANGE: {
            LRESULT old = MAKELRESULT(static_cast<WORD>(w->progMin), static_cast<WORD>(w->progMax));
            // Both limits are unsigned 16-bit halves of lParam: 0x00640000 means 0 to 100. A
            // position outside the new range is pulled in at once.
            w->progMin = LOWORD(static_cast<std::uintptr_t>(lParam));
            w->progMax = HIWORD(static_cast<std::uintptr_t>(lParam));
            clamp();
            backend::SetNativeProgress(hwnd, w->progMin, w->progMax, w->progPos);
            return old;
        }
        case PBM_SETPOS: {
            LRESULT old = w->progPos;
            w->progPos = static_cast<int>(wParam);
            // In a range of 0 to 100, 150 is stored as 100 and -5 as 0. The caller gets the
            // position from before the change.
            clamp();
            backend::SetNativeProgress(hwnd, w->progMin, w->progMax, w->progPos);
            return old;
        }
        case PBM_GETPOS:
            return w->progPos;
        case PBM_GETRANGE:
            return wParam ? w->progMin : w->progMax;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace core

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    // The size must match exactly; nothing else in the structure is read before that is known.
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    // Other class bits are accepted without any effect, and the call still succeeds.
    if (icc->dwICC & ICC_PROGRESS_CLASS) core::RegisterProgressClass();
    return TRUE;
}
