// Painting: WM_PAINT from the backend's paint events, the paint calls and icons drawn.
#include "backend.h"
#include "internal.h"

namespace core {

// The window whose WM_PAINT this thread is handling. BeginPaint gives a drawing context for that
// window alone, and null for any other.
thread_local HWND t_painting = nullptr;

void NativePaint(HWND hwnd) {
    // Should one paint start inside another, the outer window is put back afterwards, so its
    // handler can still call BeginPaint.
    HWND outer = t_painting;
    t_painting = hwnd;
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    t_painting = outer;
}

}  // namespace core

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    if (!hdc || !icon) return FALSE;
    backend::DrawIconAt(hdc, x, y, icon, GetSystemMetrics(SM_CXICON));
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    HDC hdc = core::t_painting == hwnd ? backend::CurrentPaintDC(hwnd) : nullptr;
    if (ps) {
        ps->hdc = hdc;
        ps->fErase = FALSE;
        GetClientRect(hwnd, &ps->rcPaint);
    }
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }
