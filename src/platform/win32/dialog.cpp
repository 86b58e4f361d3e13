// The dialog manager: dialogs from templates, their keyboard rules and their
// default push button.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "backend.h"
#include "internal.h"

namespace {

UINT DialogCode(HWND hwnd) { return static_cast<UINT>(SendMessageA(hwnd, WM_GETDLGCODE, 0, 0)); }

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

// The default push button follows the dialog manager's focus: a push button it
// gives the focus to is the default while it has it; any other control gives
// the default back to the dialog's default id.
void SetDefButton(HWND hDlg, HWND focus) {
    HWND wanted = focus && (DialogCode(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? focus : nullptr;
    if (!wanted) {
        const auto def = static_cast<std::uintptr_t>(SendMessageA(hDlg, DM_GETDEFID, 0, 0));
        if (HIWORD(def) == DC_HASDEFID) wanted = GetDlgItem(hDlg, LOWORD(def));
    }
    for (HWND child : core::Children(hDlg)) {
        if (child != wanted && (DialogCode(child) & DLGC_DEFPUSHBUTTON)) SendMessageA(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    if (wanted && (DialogCode(wanted) & DLGC_UNDEFPUSHBUTTON)) SendMessageA(wanted, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// A new top-level window at (x, y), moved as far as it takes to lie on the work
// area, its top left first.
RECT OnWorkArea(int x, int y, int width, int height) {
    RECT screen = backend::ScreenRect();
    x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
    y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
    return RECT{x, y, x + width, y + height};
}

}  // namespace

namespace core {

// Places a new top-level window: centred over its owner, or on the screen.
RECT CentredRect(HWND owner, int width, int height) {
    RECT area = backend::ScreenRect();
    if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
    return OnWorkArea(area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2,
                      width, height);
}

}  // namespace core

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogFunc, LPARAM initParam) {
    HRSRC resource = FindResourceA(instance, templateName, RT_DIALOG);
    auto* tmpl = resource ? static_cast<const DLGTEMPLATEDATA*>(LockResource(LoadResource(instance, resource)))
                          : nullptr;
    return tmpl ? CreateDialogIndirectParamA(instance, tmpl, parent, dialogFunc, initParam) : nullptr;
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATEDATA* tmpl, HWND parent,
                                DLGPROC dialogFunc, LPARAM initParam) {
    if (!tmpl || !core::EnsureStarted()) return nullptr;
    std::string face = (tmpl->style & DS_SETFONT) && tmpl->typeface ? tmpl->typeface : core::kDefaultFace;
    int points = (tmpl->style & DS_SETFONT) && tmpl->pointSize ? tmpl->pointSize : core::kDefaultPoints;
    SIZE base = backend::DialogBaseUnits(face, points);
    auto px = [&](int dluX) { return MulDiv(dluX, base.cx, 4); };
    auto py = [&](int dluY) { return MulDiv(dluY, base.cy, 8); };

    HWND owner = core::RootOf(parent);
    int width = px(tmpl->cx), height = py(tmpl->cy);
    RECT rect;
    if (tmpl->style & DS_CENTER) {
        rect = core::CentredRect(nullptr, width, height);  // on the work area, whatever the owner
    } else {
        // The template's position counts from the owner's client area, or from the
        // screen's origin (without an owner, or with DS_ABSALIGN). One at (0, 0) is
        // not centred here: that is the framework's business, as on the real system.
        POINT origin{0, 0};
        if (owner && !(tmpl->style & DS_ABSALIGN)) {
            RECT client = backend::GetNativeRect(owner);  // a top-level's client area, on the screen
            origin = POINT{client.left, client.top};
        }
        rect = OnWorkArea(origin.x + px(tmpl->x), origin.y + py(tmpl->y), width, height);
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
    info.role = backend::Role::Dialog;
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
    HWND first = FirstTabStop(hDlg);
    LRESULT setFocus = SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    if (!IsWindow(hDlg)) return nullptr;
    if (setFocus && first && IsWindow(first)) SetFocus(first);
    // Shown only now, where its initialisation has put it.
    if (tmpl->style & WS_VISIBLE) ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATEDATA* tmpl, HWND parent,
                                DLGPROC dialogFunc, LPARAM initParam) {
    HWND owner = parent ? core::RootOf(parent) : nullptr;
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
        case DM_SETDEFID: {
            HWND old = GetDlgItem(hDlg, w->defId);
            w->defId = static_cast<int>(wParam);
            HWND now = GetDlgItem(hDlg, w->defId);
            if (old && old != now && (DialogCode(old) & DLGC_DEFPUSHBUTTON)) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            if (now && (DialogCode(now) & DLGC_UNDEFPUSHBUTTON)) SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            return TRUE;
        }
        case WM_NEXTDLGCTL: {
            // wParam: the control when lParam is set, else whether to go backwards.
            HWND next = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
            if (next) {
                SetFocus(next);
                SetDefButton(hDlg, next);
            }
            return 0;
        }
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
    if (msg->wParam == VK_TAB) {
        // The keyboard is in use: focus is shown from now on.
        SendMessageA(hDlg, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        SendMessageA(hDlg, WM_NEXTDLGCTL, GetKeyState(static_cast<int>(VK_SHIFT)) < 0, 0);
        return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
        // Enter presses the focused button only when it is the default one (a push
        // button that the keyboard gave the focus to is); else the dialog's default.
        HWND focus = GetFocus();
        if (focus && IsInside(focus, hDlg) && (DialogCode(focus) & DLGC_DEFPUSHBUTTON)) {
            SendCommand(hDlg, GetDlgCtrlID(focus));
        } else {
            const auto def = static_cast<std::uintptr_t>(SendMessageA(hDlg, DM_GETDEFID, 0, 0));
            SendCommand(hDlg, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
        }
        return TRUE;
    }
    return FALSE;
}

// The next (or previous) tab stop after `hCtl` in the dialog's order, round
// the end; from the start (or the end) without `hCtl`.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous) {
    std::vector<HWND> children = core::Children(hDlg);
    if (previous) std::reverse(children.begin(), children.end());
    const auto at = std::find(children.begin(), children.end(), hCtl);
    const std::size_t start = at == children.end() ? children.size() - 1 : static_cast<std::size_t>(at - children.begin());
    for (std::size_t step = 1; step <= children.size(); ++step) {
        HWND candidate = children[(start + step) % children.size()];
        core::Window* c = core::Find(candidate);
        if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return candidate;
    }
    return nullptr;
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
