// The dialog manager: dialogs from templates, their keyboard rules, the
// standard controls, message boxes and the open-file dialog.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "backend.h"
#include "internal.h"

namespace {

bool g_progressRegistered = false;

const char* const kDefaultFace = "MS Shell Dlg";
constexpr int kDefaultPoints = 8;

bool IsPushButton(HWND hwnd) {
    core::Window* w = core::Find(hwnd);
    if (!w || strcasecmp(w->className.c_str(), "button") != 0) return false;
    DWORD type = w->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool IsInside(HWND hwnd, HWND ancestor) {
    for (HWND h = hwnd; h; h = GetParent(h)) {
        if (h == ancestor) return true;
        core::Window* w = core::Find(h);
        if (!w || !(w->style & WS_CHILD)) break;
    }
    return false;
}

HWND FirstTabStop(HWND hDlg) {
    for (HWND child : core::Children(hDlg)) {
        core::Window* c = core::Find(child);
        if (c && (c->style & WS_TABSTOP) && !(c->style & WS_DISABLED)) return child;
    }
    return nullptr;
}

void SendCommand(HWND hDlg, int id) {
    HWND control = GetDlgItem(hDlg, id);
    if (control && !IsWindowEnabled(control)) return;  // a disabled button does nothing
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

// Places a new top-level window: centred over its owner, or on the screen.
RECT CentredRect(HWND owner, int width, int height) {
    RECT area = backend::ScreenRect();
    if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    RECT screen = backend::ScreenRect();
    x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
    y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
    return RECT{x, y, x + width, y + height};
}

HWND RootOf(HWND hwnd) {
    while (hwnd && (core::Find(hwnd)->style & WS_CHILD)) hwnd = GetParent(hwnd);
    return hwnd;
}

}  // namespace

namespace core {

void RegisterProgressClass() { g_progressRegistered = true; }
bool IsProgressClassRegistered() { return g_progressRegistered; }

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    switch (msg) {
        case BM_CLICK:
            if (w && IsWindowEnabled(hwnd) && w->parent) {
                SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), BN_CLICKED),
                             reinterpret_cast<LPARAM>(hwnd));
            }
            return 0;
        case WM_GETDLGCODE:
            return DLGC_BUTTON |
                   ((w && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case BM_SETSTYLE:
            if (w) {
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
    auto clamp = [w] { w->progPos = std::max(w->progMin, std::min(w->progPos, w->progMax)); };
    switch (msg) {
        case PBM_SETRANGE: {
            LRESULT old = MAKELRESULT(static_cast<WORD>(w->progMin), static_cast<WORD>(w->progMax));
            w->progMin = LOWORD(static_cast<std::uintptr_t>(lParam));
            w->progMax = HIWORD(static_cast<std::uintptr_t>(lParam));
            clamp();
            backend::SetNativeProgress(hwnd, w->progMin, w->progMax, w->progPos);
            return old;
        }
        case PBM_SETPOS: {
            LRESULT old = w->progPos;
            w->progPos = static_cast<int>(wParam);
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
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    if (icc->dwICC & ICC_PROGRESS_CLASS) core::RegisterProgressClass();
    return TRUE;
}

// ---- dialogs -----------------------------------------------------------------

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogFunc, LPARAM initParam) {
    HRSRC resource = FindResourceA(instance, templateName, RT_DIALOG);
    auto* tmpl = resource ? static_cast<const DLGTEMPLATEDATA*>(LockResource(LoadResource(instance, resource)))
                          : nullptr;
    return tmpl ? CreateDialogIndirectParamA(instance, tmpl, parent, dialogFunc, initParam) : nullptr;
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATEDATA* tmpl, HWND parent,
                                DLGPROC dialogFunc, LPARAM initParam) {
    if (!tmpl || !core::EnsureStarted()) return nullptr;
    std::string face = (tmpl->style & DS_SETFONT) && tmpl->typeface ? tmpl->typeface : kDefaultFace;
    int points = (tmpl->style & DS_SETFONT) && tmpl->pointSize ? tmpl->pointSize : kDefaultPoints;
    SIZE base = backend::DialogBaseUnits(face, points);
    auto px = [&](int dluX) { return MulDiv(dluX, base.cx, 4); };
    auto py = [&](int dluY) { return MulDiv(dluY, base.cy, 8); };

    HWND owner = RootOf(parent);
    int width = px(tmpl->cx), height = py(tmpl->cy);
    RECT rect;
    if ((tmpl->x == 0 && tmpl->y == 0) || (tmpl->style & DS_CENTER)) {
        rect = CentredRect(owner, width, height);
    } else {
        RECT origin{0, 0, 0, 0};
        if (owner) GetWindowRect(owner, &origin);
        rect = RECT{origin.left + px(tmpl->x), origin.top + py(tmpl->y), 0, 0};
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }

    backend::CreateInfo info{};
    info.kind = backend::Kind::TopLevel;
    info.parent = owner;
    info.style = tmpl->style & ~WS_CHILD;
    info.exStyle = tmpl->exStyle;
    info.text = tmpl->caption ? tmpl->caption : "";
    info.rect = rect;
    info.fontFace = face;
    info.fontPoints = points;
    core::Window* dlg = nullptr;
    HWND hDlg = core::CreateWindowInternal(info, "#32770", DefDlgProcA, 0, &dlg);
    if (!hDlg) return nullptr;
    dlg->isDialog = true;
    dlg->dlgProc = dialogFunc;
    dlg->fontFace = face;
    dlg->fontPoints = points;
    dlg->baseUnits = base;

    for (int i = 0; i < tmpl->itemCount; ++i) {
        const DLGITEMTEMPLATEDATA& item = tmpl->items[i];
        int x = px(item.x), y = py(item.y), w = px(item.cx), h = py(item.cy);
        if (strcasecmp(item.className, "static") == 0 && (item.style & SS_TYPEMASK) == SS_ICON) {
            w = h = GetSystemMetrics(SM_CXICON);
        }
        HWND control = CreateWindowExA(item.exStyle, item.className, item.text, item.style | WS_CHILD, x, y, w,
                                       h, hDlg, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)),
                                       instance, nullptr);
        if (!control) {
            DWORD error = GetLastError();
            DestroyWindow(hDlg);
            SetLastError(error);
            return nullptr;
        }
        if (strcasecmp(item.className, "button") == 0 && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            dlg = core::Find(hDlg);
            dlg->defId = item.id;
        }
    }
    core::RefreshDefaultLook(hDlg);

    HWND first = FirstTabStop(hDlg);
    LRESULT setFocus = SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    if (!IsWindow(hDlg)) return nullptr;
    if (setFocus && first && IsWindow(first)) SetFocus(first);
    if (tmpl->style & WS_VISIBLE) ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATEDATA* tmpl, HWND parent,
                                DLGPROC dialogFunc, LPARAM initParam) {
    HWND owner = parent ? RootOf(parent) : nullptr;
    bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, FALSE);
    HWND hDlg = CreateDialogIndirectParamA(instance, tmpl, owner, dialogFunc, initParam);
    if (!hDlg) {
        if (disabledOwner) EnableWindow(owner, TRUE);
        return -1;
    }
    ShowWindow(hDlg, SW_SHOW);
    core::RunModalLoop(hDlg, [hDlg] {
        core::Window* w = core::Find(hDlg);
        return !w || w->dialogEnded;
    });
    INT_PTR result = -1;
    if (core::Window* w = core::Find(hDlg)) result = w->dialogEnded ? w->dialogResult : -1;
    if (disabledOwner) EnableWindow(owner, TRUE);
    DestroyWindow(hDlg);
    return result;
}

BOOL EndDialog(HWND hDlg, INT_PTR result) {
    core::Window* w = core::Find(hDlg);
    if (!w || !w->isDialog) return FALSE;
    w->dialogEnded = true;
    w->dialogResult = result;
    return TRUE;
}

LRESULT DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    core::Window* w = core::Find(hDlg);
    if (!w) return 0;
    if (DLGPROC proc = w->dlgProc) {
        w->dlgMsgResult = 0;
        INT_PTR handled = proc(hDlg, msg, wParam, lParam);
        if (msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON) return handled;
        w = core::Find(hDlg);
        if (!w) return 0;
        if (handled) return w->dlgMsgResult;
    }
    switch (msg) {
        case WM_CLOSE:
            SendCommand(hDlg, IDCANCEL);
            return 0;
        case DM_GETDEFID:
            return MAKELRESULT(static_cast<WORD>(w->defId), DC_HASDEFID);
        case DM_SETDEFID:
            w->defId = static_cast<int>(wParam);
            core::RefreshDefaultLook(GetFocus());
            return TRUE;
        case WM_INITDIALOG:
            return TRUE;
        default:
            return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
}

BOOL IsDialogMessageA(HWND hDlg, LPMSG msg) {
    if (!msg || !IsWindow(hDlg) || !IsInside(msg->hwnd, hDlg)) return FALSE;
    if (msg->message != WM_KEYDOWN) return FALSE;
    if (msg->wParam == VK_ESCAPE) {
        SendCommand(hDlg, IDCANCEL);
        return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
        // Enter activates the focused push button, or else the dialog's default one.
        HWND focus = GetFocus();
        int id;
        if (focus && IsInside(focus, hDlg) && IsPushButton(focus)) {
            id = GetDlgCtrlID(focus);
        } else {
            LRESULT def = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
            id = HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<std::uintptr_t>(def))
                                                                          : IDOK;
        }
        SendCommand(hDlg, id);
        return TRUE;
    }
    return FALSE;
}

HWND GetDlgItem(HWND hDlg, int id) {
    for (HWND child : core::Children(hDlg)) {
        core::Window* c = core::Find(child);
        if (c && c->id == id) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    core::Window* w = core::Find(hwnd);
    return w && (w->style & WS_CHILD) ? w->id : 0;
}

BOOL MapDialogRect(HWND hDlg, LPRECT rect) {
    core::Window* w = core::Find(hDlg);
    if (!w || !w->isDialog || !rect) return FALSE;
    rect->left = MulDiv(rect->left, w->baseUnits.cx, 4);
    rect->right = MulDiv(rect->right, w->baseUnits.cx, 4);
    rect->top = MulDiv(rect->top, w->baseUnits.cy, 8);
    rect->bottom = MulDiv(rect->bottom, w->baseUnits.cy, 8);
    return TRUE;
}

// ---- message boxes ---------------------------------------------------------------

namespace {

constexpr int kMessageTextId = 0xFFFF;

INT_PTR MessageBoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    UINT type = static_cast<UINT>(GetWindowLongPtrA(hDlg, DWLP_USER));
    int id = LOWORD(wParam);
    if (id == IDOK || id == IDYES || id == IDNO) {
        EndDialog(hDlg, id);
    } else if (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OK) {
        EndDialog(hDlg, IDOK);  // Escape or the close box answer OK; a Yes/No box has no cancel
    }
    return TRUE;
}

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!core::EnsureStarted()) return 0;
    owner = owner && IsWindow(owner) ? RootOf(owner) : nullptr;
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const std::string body = text ? text : "";
    SIZE base = backend::DialogBaseUnits(kDefaultFace, kDefaultPoints);
    SIZE textSize = backend::MeasureText(kDefaultFace, kDefaultPoints, body);
    const int margin = MulDiv(7, base.cx, 4);
    const int buttonW = MulDiv(50, base.cx, 4), buttonH = MulDiv(14, base.cy, 8);
    const int gap = MulDiv(4, base.cx, 4);
    const int buttons = yesNo ? 2 : 1;
    const int buttonsW = buttons * buttonW + (buttons - 1) * gap;
    const int width = std::max<int>(textSize.cx, buttonsW) + 2 * margin;
    const int minWidth = MulDiv(120, base.cx, 4);
    const int clientW = std::max(width, minWidth);
    const int clientH = margin + textSize.cy + margin + buttonH + margin;

    backend::CreateInfo info{};
    info.kind = backend::Kind::TopLevel;
    info.parent = owner;
    info.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | (yesNo ? 0 : WS_SYSMENU);
    info.text = caption ? caption : "Error";
    info.rect = CentredRect(owner, clientW, clientH);
    info.fontFace = kDefaultFace;
    info.fontPoints = kDefaultPoints;
    core::Window* box = nullptr;
    HWND hBox = core::CreateWindowInternal(info, "#32770", DefDlgProcA, 0, &box);
    if (!hBox) return 0;
    box->isDialog = true;
    box->dlgProc = MessageBoxProc;
    box->dlgUser = static_cast<LONG_PTR>(type);
    box->baseUnits = base;
    box->fontFace = kDefaultFace;
    box->fontPoints = kDefaultPoints;
    box->defId = yesNo ? IDYES : IDOK;

    auto child = [&](LPCSTR cls, const std::string& t, DWORD style, int x, int y, int w, int h, int id) {
        return CreateWindowExA(0, cls, t.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, hBox,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    };
    child("STATIC", body, SS_LEFT | SS_NOPREFIX, margin, margin, textSize.cx, textSize.cy, kMessageTextId);
    int bx = (clientW - buttonsW) / 2, by = clientH - margin - buttonH;
    HWND first;
    if (yesNo) {
        first = child("BUTTON", "&Yes", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, bx, by, buttonW, buttonH, IDYES);
        child("BUTTON", "&No", BS_PUSHBUTTON | WS_TABSTOP, bx + buttonW + gap, by, buttonW, buttonH, IDNO);
    } else {
        first = child("BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, bx, by, buttonW, buttonH, IDOK);
    }
    core::RefreshDefaultLook(hBox);

    bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, FALSE);
    ShowWindow(hBox, SW_SHOW);
    SetFocus(first);
    core::RunModalLoop(hBox, [hBox] {
        core::Window* w = core::Find(hBox);
        return !w || w->dialogEnded;
    });
    int result = 0;
    if (core::Window* w = core::Find(hBox)) result = w->dialogEnded ? static_cast<int>(w->dialogResult) : 0;
    if (result == 0) result = yesNo ? IDNO : IDOK;  // the loop was ended by a quit request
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

// ---- the open-file dialog -------------------------------------------------------------

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 || !core::EnsureStarted()) return FALSE;
    HWND owner = ofn->hwndOwner && IsWindow(ofn->hwndOwner) ? RootOf(ofn->hwndOwner) : nullptr;
    bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, FALSE);
    std::string path;
    bool chosen = backend::RunOpenFileDialog(owner, path);
    if (disabledOwner) EnableWindow(owner, TRUE);
    if (!chosen || path.size() + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    std::size_t slash = path.find_last_of('/');
    std::size_t offset = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(offset, 0xFFFF));
    ofn->nFileExtension =
        static_cast<WORD>(dot != std::string::npos && dot > offset ? std::min<std::size_t>(dot + 1, 0xFFFF) : 0);
    return TRUE;
}
