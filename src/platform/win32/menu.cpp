// Menus: a window's system menu and its items.
#include <algorithm>
#include <cstring>

#include "internal.h"

// The window owns the menu, so the handle lasts no longer than the window. Reverting deletes the
// menu and returns null; handles taken earlier then dangle, and the next call without `revert`
// builds a new one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    core::Window* w = core::Find(hwnd);
    if (!w || !(w->style & WS_SYSMENU)) return nullptr;
    if (revert) {
        w->sysMenu.reset();
        return nullptr;
    }
    // Built on first request, with Close at position 0, so items appended by the application start
    // at position 1.
    if (!w->sysMenu) {
        w->sysMenu = std::make_unique<core::Menu>();
        w->sysMenu->items.push_back(core::MenuItem{MF_STRING, SC_CLOSE, "&Close"});
    }
    return reinterpret_cast<HMENU>(w->sysMenu.get());
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    if (!menu) return FALSE;
    auto* m = reinterpret_cast<core::Menu*>(menu);
    // A separator's text is dropped, and null becomes empty because a std::string cannot be made
    // from a null pointer.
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
    // Without a usable buffer the full length is returned, not counting the terminating zero.
    if (!buffer || maxCount <= 0) return static_cast<int>(text.size());
    // One byte is kept for the terminator: "&Close" with maxCount 4 gives "&Cl" and returns 3.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}
