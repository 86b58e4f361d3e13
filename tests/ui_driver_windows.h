// The Windows piece of the test driver: the system's timers and its common
// open-file dialog, answered by typing the full path into its file-name box.
#pragma once

#include <dlgs.h>
#include <string>

namespace uitest {
namespace native {

// The real platform always has a user interface.
inline bool StartUserInterface(std::string&) { return true; }

// One timer for each post, named by its lParam (a step's address, unique while
// the step waits); it posts once and goes.
inline void CALLBACK PostFromTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    PostMessageA(hwnd, WM_APP, 0, static_cast<LPARAM>(id));
}

// Posts WM_APP with `lParam` to `hwnd` a few milliseconds from now.
inline void PostLater(HWND hwnd, LPARAM lParam) {
    SetTimer(hwnd, static_cast<UINT_PTR>(lParam), 5, &PostFromTimer);
}

inline HWND ShownFileDialog() {
    HWND dialog = FindWindowA("#32770", "Open");
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

inline bool FileDialogShown() { return ShownFileDialog() != nullptr; }

inline void CancelFileDialog() {
    if (HWND dialog = ShownFileDialog()) Click(GetDlgItem(dialog, IDCANCEL));
}

// Types `path` into the shown dialog's file-name box (the explorer style's
// combo box cmb13, or the old style's edit box edt1) and presses Open. False,
// and nothing pressed, while the box is not there or has not taken the text.
inline bool ChooseInFileDialog(const std::string& path) {
    HWND dialog = ShownFileDialog();
    if (!dialog) return false;
    HWND box = GetDlgItem(dialog, cmb13);
    if (!box) box = GetDlgItem(dialog, edt1);
    if (!box) return false;
    SetWindowTextA(box, path.c_str());
    if (TextOf(box) != path) return false;
    Click(GetDlgItem(dialog, IDOK));
    return true;
}

}  // namespace native
}  // namespace uitest
