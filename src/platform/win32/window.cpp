// Windows: the handle table, window classes, creation and destruction, and
// each window's state (visibility, focus, text, position, its long values).
#include <algorithm>
#include <cstring>
#include <map>

#include "PathParts.h"
#include "backend.h"
#include "internal.h"

namespace {

// Like the queues, the table outlives every thread: never destroyed.
std::map<HWND, std::unique_ptr<core::Window>>& Table() {
    static auto* table = new std::map<HWND, std::unique_ptr<core::Window>>;
    return *table;
}

// Creation order, which is also z-order among siblings and the tab order of controls.
std::vector<HWND>& Order() {
    // CreateWindowInternal adds a handle here and to the table under one lock, and DestroyWindow
    // takes it out of both the same way, so the two agree whenever the lock is free.
    static auto* order = new std::vector<HWND>;
    return *order;
}

// The next handle to give out, changed under the table lock. It only grows, so the handle of a
// destroyed window finds nothing rather than a newer window.
std::uintptr_t g_nextHandle = 0x10000;

// Keyed by the name as Lower gives it. The WNDCLASSA is copied as it stands, so its string members
// still point to the caller's memory; window creation reads only the procedure from it.
std::map<std::string, WNDCLASSA>& UserClasses() {
    static std::map<std::string, WNDCLASSA> classes;
    return classes;
}

std::string Lower(std::string s) {
    for (char& c : s) c = LowerAscii(c);
    return s;
}

// May still name a window that has gone; GetFocus checks it before giving it out.
thread_local HWND t_focus = nullptr;

}  // namespace

namespace core {

// Recursive because functions that hold it call others that take it: FindWindowA holds it around
// TopLevelWindows.
std::recursive_mutex& TableLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Takes no lock itself. The pointer belongs to the table and dies when DestroyWindow erases the
// entry, so after a call that may run a handler, look the window up again by its handle.
Window* Find(HWND hwnd) {
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second.get();
}

// The result is a copy, so a caller may create or destroy windows while going through it, but a
// handle in it may be gone by the time it is reached.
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

// Climbs from a control to the first window that is no child, and stops there without going on to
// an owner. Null gives null; any other handle must be in the table.
HWND RootOf(HWND hwnd) {
    while (hwnd && (core::Find(hwnd)->style & WS_CHILD)) hwnd = GetParent(hwnd);
    return hwnd;
}

// Records the window first and makes the native one after, outside the lock, so whatever asks
// about the handle during CreateNative already finds it. The window belongs to the calling thread,
// whose loop will run its messages.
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
        // The two bits are held back so that FinishCreation can apply them through EnableWindow
        // and ShowWindow after WM_CREATE. Were WS_DISABLED stored here, EnableWindow would see no
        // change and send no WM_ENABLE.
        w->style = base.style & ~(WS_VISIBLE | WS_DISABLED);
        w->exStyle = base.exStyle;
        w->text = base.text;
        w->id = id;
        // One argument serves two relations: a child's parent, or the owner of a window that is no
        // child. GetParent and GetOwner choose between the fields by the same style bit.
        if (base.style & WS_CHILD) {
            w->parent = base.parent;
        } else {
            w->owner = base.parent;
        }
        // Only the ownership moves; the Window stays at its address, so w is still good below.
        Table()[hwnd] = std::move(window);
        Order().push_back(hwnd);
    }
    backend::CreateInfo info = base;
    info.hwnd = hwnd;
    backend::CreateNative(info);
    if (out) *out = w;
    return hwnd;
}

// Disabling comes before showing, so a window created disabled is already so when it appears.
static void FinishCreation(HWND hwnd, DWORD style) {
    if (style & WS_DISABLED) EnableWindow(hwnd, FALSE);
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
}

void NativeFocusChanged(HWND hwnd) {
    t_focus = hwnd;
    if (hwnd) {
        // The window the control is in: its parents up to the first that is
        // no child (GetParent goes on to a box's owner, and a box's button
        // became the control its owner gave the keyboard back to).
        HWND top = hwnd;
        while ((GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
        // DestroyWindow reads lastFocus to give the keyboard back to the control that had it.
        // Focus on the top-level window itself is not recorded, so it does not wipe out the
        // remembered control.
        if (Window* t = Find(top); t && top != hwnd) t->lastFocus = hwnd;
    }
}

// Posted, not sent: the handler runs later from the thread's message loop, not inside the
// backend's call, and may then destroy the window or open a modal loop.
void NativeClicked(HWND hwnd) { PostMessageA(hwnd, BM_CLICK, 0, 0); }

void NativeCloseRequest(HWND hwnd) { PostMessageA(hwnd, WM_CLOSE, 0, 0); }

// Keys go through PostInput rather than PostMessageA, so they reach the control that has the focus
// when the message is taken, not when the key was pressed.
void NativeKey(HWND target, WPARAM vk, bool down) { PostInput(target, down ? WM_KEYDOWN : WM_KEYUP, vk); }

void NativeContextMenu(HWND hwnd, bool fromKeyboard) {
    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) backend::ShowSystemMenu(hwnd, menu, fromKeyboard);
}

}  // namespace core

// ---- classes and creation ----------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    auto& classes = UserClasses();
    std::string name = Lower(wc->lpszClassName);
    // A name already registered is refused and the first registration stays.
    if (classes.count(name)) return 0;
    classes[name] = *wc;
    // Classes are not removed, so the count after the insertion is unique: the first class gets
    // 0xC001, the second 0xC002.
    return static_cast<ATOM>(0xC000 + classes.size());
}

// The class name picks the procedure and the native kind; then the window is recorded, made and
// sent WM_CREATE, and only after that disabled or shown. Failures before the native step leave
// nothing to undo.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE, LPVOID param) {
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::string cls = Lower(className);
    WNDPROC proc = nullptr;
    backend::Kind kind = backend::Kind::Custom;
    // The built-in names are tried first, so a class the program registers as "button" is not
    // reached from here.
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
    // Without WS_CHILD the native window is a top-level one whatever its class; the procedure
    // chosen above stays.
    if (!(style & WS_CHILD) && kind != backend::Kind::TopLevel) kind = backend::Kind::TopLevel;

    backend::CreateInfo info{};
    info.kind = kind;
    info.parent = parent;
    info.style = style;
    info.exStyle = exStyle;
    // A small value here is a resource number, not an address, and reading it as text would crash.
    info.text = (windowName && !IS_INTRESOURCE(windowName)) ? windowName : "";
    if (kind == backend::Kind::StaticIcon && windowName && IS_INTRESOURCE(windowName)) {
        info.icon = core::IconFromResource(static_cast<int>(reinterpret_cast<std::uintptr_t>(windowName)));
    }
    info.rect = RECT{x, y, x + width, y + height};
    // For a child this argument carries the control's number; a top-level window gets 0.
    int id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<std::intptr_t>(menuOrId)) : 0;
    HWND hwnd = core::CreateWindowInternal(info, className, proc, id, nullptr);
    if (!hwnd) return nullptr;
    // The procedure receives param itself as lParam, not a CREATESTRUCT. An answer of -1 refuses
    // the window, which then goes through DestroyWindow, so its WM_DESTROY and WM_NCDESTROY still
    // arrive.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    core::FinishCreation(hwnd, style);
    return hwnd;
}

// Only the thread that created the window may destroy it, and a window already marked as going is
// refused. The steps run from the outside in: owned windows, focus, hiding, WM_DESTROY, children,
// WM_NCDESTROY, the native window, the table entry.
BOOL DestroyWindow(HWND hwnd) {
    core::Window* w;
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        w = core::Find(hwnd);
        if (!w || w->destroying) return FALSE;
        if (w->thread != GetCurrentThreadId()) return FALSE;
    }
    for (HWND owned : core::OwnedWindows(hwnd)) DestroyWindow(owned);
    // Kept aside because w is freed with the table entry, while the owner is needed once more at
    // the end.
    HWND owner = w->owner;
    // As on Windows, a window that goes hands the keyboard to its owner before
    // it disappears. Handed over after, it came too late where no window
    // manager runs: the X server had already given the focus to no window,
    // at a time later than the one the request carried, and kept it there.
    if (owner && IsWindowVisible(hwnd) && IsWindow(owner) && IsWindowEnabled(owner) && IsWindowVisible(owner)) {
        if (core::Window* o = core::Find(owner)) SetFocus(o->lastFocus && IsWindow(o->lastFocus) ? o->lastFocus : owner);
    }
    if (IsWindowVisible(hwnd)) backend::ShowNative(hwnd, SW_HIDE);
    // Sent while the children still exist, so the handler can read its controls; WM_NCDESTROY
    // comes when they are gone and is the last message sent here.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : core::Children(hwnd)) DestroyWindow(child);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        // From here IsWindow says no and posted messages are refused or dropped, though Find still
        // returns the entry until it is erased below.
        w->destroying = true;
    }
    if (t_focus == hwnd) t_focus = nullptr;
    backend::DestroyNative(hwnd);
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        Table().erase(hwnd);
        Order().erase(std::remove(Order().begin(), Order().end(), hwnd), Order().end());
    }
    // This also serves a window that was not visible, which the handover above passes over.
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

// The result tells whether the window was visible before, not whether the call worked.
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

// Looks at the window's own bit only: a control in a hidden dialog still counts as visible.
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
    // Sent only on a change. Enabling a disabled window compares 1 with 0 and sends; enabling an
    // enabled one compares 0 with 0 and does not.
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

// For a window that is no child this gives the owner, so a climb that must stay within one window
// has to test WS_CHILD at each step.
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

// Returns the window that had the focus before. A handle that is gone changes nothing and gives
// null; a null handle clears the thread's record without asking the backend.
HWND SetFocus(HWND hwnd) {
    HWND old = t_focus;
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    core::NativeFocusChanged(hwnd);
    if (hwnd) backend::SetNativeFocus(hwnd);
    return old;
}

HWND GetFocus() { return IsWindow(t_focus) ? t_focus : nullptr; }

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
    // The same size moved to the origin: a native rectangle of 100, 50, 500, 350 gives 0, 0, 400,
    // 300. BeginPaint takes its paint rectangle from here, so a paint covers the whole window.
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

// The rectangle and the erase flag are not used; the request is for the window as a whole.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (!core::Find(hwnd)) return FALSE;
    backend::UpdateNative(hwnd);
    return TRUE;
}


LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    core::Window* w = core::Find(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_USERDATA: return w->userData;
        case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
        // The two dialog values exist only for windows marked as dialogs; others read 0, and
        // SetWindowLongPtrA leaves them unwritten.
        case DWLP_MSGRESULT: return w->isDialog ? w->dlgMsgResult : 0;
        case DWLP_USER: return w->isDialog ? w->dlgUser : 0;
        default: return 0;
    }
}

// Returns the old value, which for GWLP_WNDPROC is the procedure a replacement hands on to with
// CallWindowProcA. The new one serves from the next message, since sending and dispatching read it
// each time. The styles can be read but not set here: they return the old value unchanged.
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

// A null argument matches anything. Class names are compared through Lower, titles exactly, and
// the window created first wins. The lock is held throughout, so no other thread can erase a
// window while it is compared.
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

