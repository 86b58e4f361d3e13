// System metrics and parameters: sizes the system decides and the work area.
#include "backend.h"
#include "internal.h"

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT) {
    // The work area is answered with the whole screen rectangle; any other action fails and leaves
    // param untouched.
    if (action != SPI_GETWORKAREA || !param) return FALSE;
    *static_cast<RECT*>(param) = backend::ScreenRect();
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CXSCREEN: {
            // The screen need not start at 0: edges 1920 and 3840 give a width of 1920.
            RECT r = backend::ScreenRect();
            return r.right - r.left;
        }
        case SM_CYSCREEN: {
            RECT r = backend::ScreenRect();
            return r.bottom - r.top;
        }
        default: return 0;
    }
}
