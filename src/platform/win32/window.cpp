// Windows: the handle table, creation and destruction, the default window
// procedure, painting, menus, icons and the module's resources.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

#include "backend.h"
#include "internal.h"
#include "startup.h"

namespace {

// Like the queues, the table outlives every thread: never destroyed.
std::map<HWND, std::unique_ptr<core::Window>>& Table() {
    static auto* table = new std::map<HWND, std::unique_ptr<core::Window>>;
    return *table;
}

// Creation order, which is also z-order among siblings and the tab order of controls.
std::vector<HWND>& Order() {
    static auto* order = new std::vector<HWND>;
    return *order;
}

std::uintptr_t g_nextHandle = 0x10000;

std::map<std::string, WNDCLASSA>& UserClasses() {
    static std::map<std::string, WNDCLASSA> classes;
    return classes;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

thread_local HWND t_focus = nullptr;

const RESOURCETABLEDATA* g_resources = nullptr;
HMODULE const kModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000));

std::map<int, HICON>& IconCache() {
    static std::map<int, HICON> cache;
    return cache;
}

}  // namespace

namespace core {

std::recursive_mutex& TableLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

Window* Find(HWND hwnd) {
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second.get();
}

std::vector<HWND> TopLevelWindows() {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    std::vector<HWND> result;
    for (HWND h : Order()) {
        Window* w = Find(h);
        if (w && !(w->style & WS_CHILD)) result.push_back(h);
    }
    return result;
}

std::vector<HWND> Children(HWND parent) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    std::vector<HWND> result;
    for (HWND h : Order()) {
        Window* w = Find(h);
        if (w && (w->style & WS_CHILD) && w->parent == parent) result.push_back(h);
    }
    return result;
}

std::vector<HWND> OwnedWindows(HWND owner) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    std::vector<HWND> result;
    for (HWND h : Order()) {
        Window* w = Find(h);
        if (w && !(w->style & WS_CHILD) && w->owner == owner) result.push_back(h);
    }
    return result;
}

bool EnsureStarted() {
    std::string problem;
    if (platform::StartUserInterface(problem)) return true;
    std::fprintf(stderr, "%s\n", problem.c_str());
    return false;
}

HWND CreateWindowInternal(const backend::CreateInfo& base, const std::string& className, WNDPROC proc,
                          int id, Window** out) {
    if (!EnsureStarted()) return nullptr;
    auto window = std::make_unique<Window>();
    Window* w = window.get();
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        hwnd = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 4;
        w->hwnd = hwnd;
        w->thread = GetCurrentThreadId();
        w->className = className;
        w->proc = proc;
        w->style = base.style & ~(WS_VISIBLE | WS_DISABLED);
        w->exStyle = base.exStyle;
        w->text = base.text;
        w->id = id;
        if (base.style & WS_CHILD) {
            w->parent = base.parent;
        } else {
            w->owner = base.parent;
        }
        Table()[hwnd] = std::move(window);
        Order().push_back(hwnd);
    }
    backend::CreateInfo info = base;
    info.hwnd = hwnd;
    backend::CreateNative(info);
    if (out) *out = w;
    return hwnd;
}

static void FinishCreation(HWND hwnd, DWORD style) {
    if (style & WS_DISABLED) EnableWindow(hwnd, FALSE);
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
}

// Win32 gives a focused push button the default look, and the dialog's default
// button gets it back when the focus leaves the buttons.
void RefreshDefaultLook(HWND focus) {
    HWND dialog = focus;
    while (dialog && GetParent(dialog)) dialog = GetParent(dialog);
    if (!dialog) return;
    Window* d = Find(dialog);
    if (!d || !d->isDialog) return;
    bool focusIsButton = false;
    if (Window* f = Find(focus)) focusIsButton = Lower(f->className) == "button" && f->parent == dialog;
    for (HWND child : Children(dialog)) {
        Window* c = Find(child);
        if (!c || Lower(c->className) != "button") continue;
        bool isDefault = focusIsButton ? child == focus : c->id == d->defId;
        backend::SetNativeDefault(child, isDefault);
    }
}

void NativeFocusChanged(HWND hwnd) {
    t_focus = hwnd;
    if (hwnd) {
        HWND top = hwnd;
        while (GetParent(top)) top = GetParent(top);
        if (Window* t = Find(top); t && top != hwnd) t->lastFocus = hwnd;
        RefreshDefaultLook(hwnd);
    }
}

void NativeClicked(HWND hwnd) { PostMessageA(hwnd, BM_CLICK, 0, 0); }

void NativeCloseRequest(HWND hwnd) { PostMessageA(hwnd, WM_CLOSE, 0, 0); }

void NativeKey(HWND target, WPARAM vk) {
    // The key goes to the focused window when it lies inside the target's window.
    HWND focus = GetFocus();
    HWND top = focus;
    while (top && GetParent(top)) top = GetParent(top);
    PostMessageA(focus && top == target ? focus : target, WM_KEYDOWN, vk, 0);
}

void NativeContextMenu(HWND hwnd) {
    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) backend::ShowSystemMenu(hwnd, menu);
}

thread_local HWND t_painting = nullptr;

void NativePaint(HWND hwnd) {
    HWND outer = t_painting;
    t_painting = hwnd;
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    t_painting = outer;
}

HICON IconFromResource(int id) {
    auto it = IconCache().find(id);
    if (it != IconCache().end()) return it->second;
    if (!g_resources || !EnsureStarted()) return nullptr;
    for (int i = 0; i < g_resources->iconCount; ++i) {
        const ICONRESOURCEDATA& icon = g_resources->icons[i];
        if (icon.id == id) {
            HICON h = backend::CreateIconFromImages(icon.images, icon.imageCount);
            IconCache()[id] = h;
            return h;
        }
    }
    return nullptr;
}

}  // namespace core

// ---- classes and creation ----------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    auto& classes = UserClasses();
    std::string name = Lower(wc->lpszClassName);
    if (classes.count(name)) return 0;
    classes[name] = *wc;
    return static_cast<ATOM>(0xC000 + classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE, LPVOID param) {
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::string cls = Lower(className);
    WNDPROC proc = nullptr;
    backend::Kind kind = backend::Kind::Custom;
    if (cls == "button") {
        proc = core::ButtonProc;
        kind = backend::Kind::Button;
    } else if (cls == "static") {
        proc = core::StaticProc;
        kind = (style & SS_TYPEMASK) == SS_ICON ? backend::Kind::StaticIcon : backend::Kind::Static;
    } else if (cls == "msctls_progress32" && core::IsProgressClassRegistered()) {
        proc = core::ProgressProc;
        kind = backend::Kind::Progress;
    } else if (cls == "#32770") {
        proc = DefDlgProcA;
        kind = backend::Kind::TopLevel;
    } else if (auto it = UserClasses().find(cls); it != UserClasses().end()) {
        proc = it->second.lpfnWndProc;
        kind = (style & WS_CHILD) ? backend::Kind::Custom : backend::Kind::TopLevel;
    } else {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if ((style & WS_CHILD) && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!(style & WS_CHILD) && kind != backend::Kind::TopLevel) kind = backend::Kind::TopLevel;

    backend::CreateInfo info{};
    info.kind = kind;
    info.parent = parent;
    info.style = style;
    info.exStyle = exStyle;
    info.text = (windowName && !IS_INTRESOURCE(windowName)) ? windowName : "";
    if (kind == backend::Kind::StaticIcon && windowName && IS_INTRESOURCE(windowName)) {
        info.icon = core::IconFromResource(static_cast<int>(reinterpret_cast<std::uintptr_t>(windowName)));
    }
    info.rect = RECT{x, y, x + width, y + height};
    int id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<std::intptr_t>(menuOrId)) : 0;
    HWND hwnd = core::CreateWindowInternal(info, className, proc, id, nullptr);
    if (!hwnd) return nullptr;
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    core::FinishCreation(hwnd, style);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    core::Window* w;
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        w = core::Find(hwnd);
        if (!w || w->destroying) return FALSE;
        if (w->thread != GetCurrentThreadId()) return FALSE;
    }
    for (HWND owned : core::OwnedWindows(hwnd)) DestroyWindow(owned);
    HWND owner = w->owner;
    if (IsWindowVisible(hwnd)) backend::ShowNative(hwnd, SW_HIDE);
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : core::Children(hwnd)) DestroyWindow(child);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        w->destroying = true;
    }
    if (t_focus == hwnd) t_focus = nullptr;
    backend::DestroyNative(hwnd);
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        Table().erase(hwnd);
        Order().erase(std::remove(Order().begin(), Order().end(), hwnd), Order().end());
    }
    if (owner && IsWindow(owner) && IsWindowEnabled(owner)) {
        if (core::Window* o = core::Find(owner)) SetFocus(o->lastFocus ? o->lastFocus : owner);
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(core::TableLock());
    core::Window* w = core::Find(hwnd);
    return w && !w->destroying;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    core::Window* w = core::Find(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = IsWindowVisible(hwnd);
    if (cmdShow == SW_HIDE) {
        w->style &= ~WS_VISIBLE;
    } else {
        w->style |= WS_VISIBLE;
    }
    backend::ShowNative(hwnd, cmdShow);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
    core::Window* w = core::Find(hwnd);
    return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    core::Window* w = core::Find(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
    }
    backend::EnableNative(hwnd, enable != FALSE);
    if (wasDisabled != !enable) SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    core::Window* w = core::Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    return core::Find(hwnd) && backend::IsNativeMinimized(hwnd) ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(core::TableLock());
    core::Window* w = core::Find(hwnd);
    if (!w) return nullptr;
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT command) { return command == GW_OWNER ? GetOwner(hwnd) : nullptr; }

HWND GetOwner(HWND hwnd) {
    core::Window* w = core::Find(hwnd);
    return w && !(w->style & WS_CHILD) ? w->owner : nullptr;
}

HWND SetFocus(HWND hwnd) {
    HWND old = t_focus;
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    core::NativeFocusChanged(hwnd);
    if (hwnd) backend::SetNativeFocus(hwnd);
    return old;
}

HWND GetFocus() { return IsWindow(t_focus) ? t_focus : nullptr; }

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(core::TableLock());
    core::Window* w = core::Find(hwnd);
    if (!w) {
        buffer[0] = 0;
        return 0;
    }
    std::size_t n = std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (!core::Find(hwnd) || !rect) return FALSE;
    RECT r = backend::GetNativeRect(hwnd);
    *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!core::Find(hwnd) || !rect) return FALSE;
    *rect = backend::GetNativeRect(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    if (!core::Find(hwnd)) return FALSE;
    backend::SetNativeRect(hwnd, RECT{x, y, x + width, y + height});
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (!core::Find(hwnd)) return FALSE;
    backend::UpdateNative(hwnd);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) { return InvalidateRect(hwnd, nullptr, FALSE); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    core::Window* w = core::Find(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_USERDATA: return w->userData;
        case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
        case DWLP_MSGRESULT: return w->isDialog ? w->dlgMsgResult : 0;
        case DWLP_USER: return w->isDialog ? w->dlgUser : 0;
        default: return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    core::Window* w = core::Find(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
        case GWLP_USERDATA: w->userData = value; break;
        case DWLP_MSGRESULT: if (w->isDialog) w->dlgMsgResult = value; break;
        case DWLP_USER: if (w->isDialog) w->dlgUser = value; break;
        default: break;
    }
    return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    core::Window* w = core::Find(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
                // Moving by the caption and sizing by the frame, where the window has them.
                case SC_MOVE:
                    if ((w->style & WS_CAPTION) == WS_CAPTION && !IsIconic(hwnd)) backend::MoveSizeNative(hwnd, false);
                    break;
                case SC_SIZE:
                    if ((w->style & WS_THICKFRAME) && !IsIconic(hwnd)) backend::MoveSizeNative(hwnd, true);
                    break;
                default: break;
            }
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            {
                std::lock_guard<std::recursive_mutex> guard(core::TableLock());
                w->text = text ? text : "";
            }
            backend::SetNativeText(hwnd, w->text);
            return TRUE;
        }
        case WM_GETTEXT:
            return GetWindowTextA(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_SETICON: {
            HICON icon = reinterpret_cast<HICON>(lParam);
            HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
            HICON old = slot;
            slot = icon;
            backend::SetNativeIcon(hwnd, icon, wParam == ICON_BIG);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND: {
            RECT rc;
            GetClientRect(hwnd, &rc);
            if (wParam) backend::FillBackground(reinterpret_cast<HDC>(wParam), rc);
            return 1;
        }
        default:
            return 0;
    }
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    std::lock_guard<std::recursive_mutex> guard(core::TableLock());
    for (HWND h : core::TopLevelWindows()) {
        core::Window* w = core::Find(h);
        if (!w || w->destroying) continue;
        if (className && Lower(className) != Lower(w->className)) continue;
        if (windowName && w->text != windowName) continue;
        return h;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    for (HWND h : core::TopLevelWindows()) {
        if (IsWindow(h) && !proc(h, lParam)) return FALSE;
    }
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(core::TableLock());
    core::Window* w = core::Find(hwnd);
    std::string name = w ? w->className : "";
    std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT) {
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

// ---- menus ---------------------------------------------------------------------

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    core::Window* w = core::Find(hwnd);
    if (!w || !(w->style & WS_SYSMENU)) return nullptr;
    if (revert) {
        w->sysMenu.reset();
        return nullptr;
    }
    if (!w->sysMenu) {
        w->sysMenu = std::make_unique<core::Menu>();
        w->sysMenu->items.push_back(core::MenuItem{MF_STRING, SC_CLOSE, "&Close"});
    }
    return reinterpret_cast<HMENU>(w->sysMenu.get());
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    if (!menu) return FALSE;
    auto* m = reinterpret_cast<core::Menu*>(menu);
    m->items.push_back(core::MenuItem{flags, id, (flags & MF_SEPARATOR) || !text ? "" : text});
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    return menu ? static_cast<int>(reinterpret_cast<core::Menu*>(menu)->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
    if (!menu || pos < 0 || pos >= GetMenuItemCount(menu)) return static_cast<UINT>(-1);
    const core::MenuItem& item = reinterpret_cast<core::Menu*>(menu)->items[static_cast<std::size_t>(pos)];
    return (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags) {
    if (!menu || !(flags & MF_BYPOSITION) || static_cast<int>(item) >= GetMenuItemCount(menu)) return 0;
    const std::string& text = reinterpret_cast<core::Menu*>(menu)->items[item].text;
    if (!buffer || maxCount <= 0) return static_cast<int>(text.size());
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// ---- icons and painting ------------------------------------------------------------

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    return core::IconFromResource(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}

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

// ---- resources ------------------------------------------------------------------------

void RegisterModuleResources(const RESOURCETABLEDATA* table) { g_resources = table; }

HMODULE GetModuleHandleA(LPCSTR name) { return name ? nullptr : kModule; }

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    if (!g_resources || type != RT_DIALOG || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    for (int i = 0; i < g_resources->dialogCount; ++i) {
        if (g_resources->dialogs[i].id == id) {
            return reinterpret_cast<HRSRC>(const_cast<DIALOGRESOURCEDATA*>(&g_resources->dialogs[i]));
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC res) {
    if (!res) return nullptr;
    return const_cast<DLGTEMPLATEDATA*>(reinterpret_cast<DIALOGRESOURCEDATA*>(res)->tmpl);
}

LPVOID LockResource(HGLOBAL data) { return data; }

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = 0;
    if (!g_resources) return 0;
    for (int i = 0; i < g_resources->stringCount; ++i) {
        if (static_cast<UINT>(g_resources->strings[i].id) == id) {
            std::size_t len = std::strlen(g_resources->strings[i].text);
            std::size_t n = std::min<std::size_t>(len, static_cast<std::size_t>(maxCount - 1));
            std::memcpy(buffer, g_resources->strings[i].text, n);
            buffer[n] = 0;
            return static_cast<int>(n);
        }
    }
    return 0;
}

bool platform::StartUserInterface(std::string& problem) {
    if (backend::IsStarted()) return true;
    if (backend::Start(problem) != backend::StartResult::Started) return false;
    core::NoteUiThread();
    return true;
}
