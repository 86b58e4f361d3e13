// The open-file dialog of the common dialogs.
#include <algorithm>
#include <cstring>
#include <string>

#include "PathParts.h"
#include "backend.h"
#include "internal.h"

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 || !core::EnsureStarted()) return FALSE;
    HWND owner = ofn->hwndOwner && IsWindow(ofn->hwndOwner) ? core::RootOf(ofn->hwndOwner) : nullptr;
    bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, FALSE);
    std::string path;
    bool chosen = backend::RunOpenFileDialog(owner, path);
    if (disabledOwner) {
        EnableWindow(owner, TRUE);
        // The owner takes the keyboard back, at the control that had it.
        core::Window* o = core::Find(owner);
        SetFocus(o && o->lastFocus && IsWindow(o->lastFocus) ? o->lastFocus : owner);
    }
    if (!chosen || path.size() + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    const std::size_t offset = FolderLength(path);
    const std::size_t dot = ExtensionDot(path, offset + 1);  // a name's leading dot starts no extension
    ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(offset, 0xFFFF));
    ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos ? std::min<std::size_t>(dot + 1, 0xFFFF) : 0);
    return TRUE;
}
