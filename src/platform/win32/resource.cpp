// The module's resources: dialog templates, strings and icons from the table
// the program registers, and the module handle.
#include <algorithm>
#include <cstring>
#include <map>

#include "backend.h"
#include "internal.h"

namespace {

// Borrowed, not copied: the table must stay in place while the program runs, since the resource
// handles and templates given out point into it.
const RESOURCETABLEDATA* g_resources = nullptr;
HMODULE const kModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000));

std::map<int, HICON>& IconCache() {
    static std::map<int, HICON> cache;
    return cache;
}

}  // namespace

namespace core {

// Each id is built at most once and later calls share its handle. Whatever the backend returns is
// kept, null included; an id missing from the table is not kept, so it is looked for again next
// time.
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

void RegisterModuleResources(const RESOURCETABLEDATA* table) { g_resources = table; }

HMODULE GetModuleHandleA(LPCSTR name) { return name ? nullptr : kModule; }

// The handle given out is the address of the table's own entry. LoadResource casts it back, so it
// takes only handles that come from here.
HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    if (!g_resources || type != RT_DIALOG || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // An integer resource name carries its number in the pointer itself, so it is converted and
    // never read as text.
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
    // Emptied first, so a caller that ignores the result 0 still finds a valid, empty text.
    buffer[0] = 0;
    if (!g_resources) return 0;
    for (int i = 0; i < g_resources->stringCount; ++i) {
        if (static_cast<UINT>(g_resources->strings[i].id) == id) {
            std::size_t len = std::strlen(g_resources->strings[i].text);
            // maxCount includes the closing zero: with 5, "Cancel" is cut to "Canc" and 4 is
            // returned.
            std::size_t n = std::min<std::size_t>(len, static_cast<std::size_t>(maxCount - 1));
            std::memcpy(buffer, g_resources->strings[i].text, n);
            buffer[n] = 0;
            return static_cast<int>(n);
        }
    }
    return 0;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    return core::IconFromResource(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}
