// Message boxes: a dialog the system builds from the text, with its own buttons.
#include <algorithm>
#include <string>
#include <vector>

#include "backend.h"
#include "internal.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;

struct Button {
    int id;
    const char* text;
};

// A box's buttons, left to right. The last is the answer when a quit request
// ends the box.
std::vector<Button> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        default: return {{IDOK, "OK"}};
    }
}

INT_PTR MessageBoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    UINT type = static_cast<UINT>(GetWindowLongPtrA(hDlg, DWLP_USER));
    int id = LOWORD(wParam);
    for (const Button& button : ButtonsOf(type)) {
        if (button.id == id) {
            EndDialog(hDlg, id);
            return TRUE;
        }
    }
    // Escape or the close box answer OK; a Yes/No box has no cancel.
    if (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OK) EndDialog(hDlg, IDOK);
    return TRUE;
}

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!core::EnsureStarted()) return 0;
    owner = owner && IsWindow(owner) ? core::RootOf(owner) : nullptr;
    const std::vector<Button> buttonList = ButtonsOf(type);
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const std::string body = text ? text : "";
    SIZE base = backend::DialogBaseUnits(core::kDefaultFace, core::kDefaultPoints);
    const int margin = MulDiv(7, base.cx, 4);
    const int buttonW = MulDiv(50, base.cx, 4), buttonH = MulDiv(14, base.cy, 8);
    const int gap = MulDiv(4, base.cx, 4);
    const int buttons = static_cast<int>(buttonList.size());
    const int buttonsW = buttons * buttonW + (buttons - 1) * gap;
    // The box grows with its text up to five eighths of the work area's width;
    // longer lines break, at spaces or else inside a word, and the box grows
    // downwards instead: no text is ever cut.
    const RECT work = backend::ScreenRect();
    const int maxTextW = std::max<int>(buttonsW, (work.right - work.left) * 5 / 8 - 2 * margin);
    SIZE textSize = backend::MeasureText(core::kDefaultFace, core::kDefaultPoints, body, maxTextW);
    const int width = std::max<int>(textSize.cx, buttonsW) + 2 * margin;
    const int minWidth = MulDiv(120, base.cx, 4);
    const int clientW = std::max(width, minWidth);
    const int clientH = margin + textSize.cy + margin + buttonH + margin;

    backend::CreateInfo info{};
    info.kind = backend::Kind::TopLevel;
    info.parent = owner;
    info.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | (yesNo ? 0 : WS_SYSMENU);
    info.text = caption ? caption : "Error";
    info.rect = core::CentredRect(owner, clientW, clientH);
    info.fontFace = core::kDefaultFace;
    info.fontPoints = core::kDefaultPoints;
    info.role = backend::Role::Alert;
    info.description = body;
    core::Window* box = nullptr;
    HWND hBox = core::CreateWindowInternal(info, "#32770", DefDlgProcA, 0, &box);
    if (!hBox) return 0;
    box->isDialog = true;
    box->dlgProc = MessageBoxProc;
    box->dlgUser = static_cast<LONG_PTR>(type);
    box->baseUnits = base;
    box->fontFace = core::kDefaultFace;
    box->fontPoints = core::kDefaultPoints;
    // The first button is the default unless the type names another.
    const std::size_t defIndex = std::min<std::size_t>((type & MB_DEFMASK) >> 8, buttonList.size() - 1);
    box->defId = buttonList[defIndex].id;

    auto child = [&](LPCSTR cls, const std::string& t, DWORD style, int x, int y, int w, int h, int id) {
        return CreateWindowExA(0, cls, t.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, hBox,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    };
    child("STATIC", body, SS_LEFT | SS_NOPREFIX, margin, margin, textSize.cx, textSize.cy, kMessageTextId);
    int bx = (clientW - buttonsW) / 2, by = clientH - margin - buttonH;
    HWND defaultButton = nullptr;
    for (std::size_t i = 0; i < buttonList.size(); ++i) {
        const DWORD style = (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0);
        HWND made = child("BUTTON", buttonList[i].text, style, bx, by, buttonW, buttonH, buttonList[i].id);
        if (i == defIndex) defaultButton = made;
        bx += buttonW + gap;
    }

    bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, FALSE);
    ShowWindow(hBox, SW_SHOW);
    SetFocus(defaultButton);
    core::RunModalLoop(hBox, [hBox] {
        core::Window* w = core::Find(hBox);
        return !w || w->dialogEnded;
    });
    int result = 0;
    if (core::Window* w = core::Find(hBox)) result = w->dialogEnded ? static_cast<int>(w->dialogResult) : 0;
    if (result == 0) result = buttonList.back().id;  // the loop was ended by a quit request
    if (disabledOwner) EnableWindow(owner, TRUE);
    DestroyWindow(hBox);
    return result;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (backend::IsStarted() && !backend::IsUiThread()) {
        // A box asked for by another thread is shown by the user-interface thread,
        // without an owner; this thread waits for the answer.
        int result = 0;
        std::string t = text ? text : "", c = caption ? caption : "";
        bool hasCaption = caption != nullptr;
        core::RunOnUiThread([&] { result = ShowMessageBox(nullptr, t.c_str(), hasCaption ? c.c_str() : nullptr, type); });
        return result;
    }
    return ShowMessageBox(owner, text, caption, type);
}
