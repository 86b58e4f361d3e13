// Files dropped on a window: the backend hands over their names, and the window
// that accepts files (the one under the drop, or the nearest parent that does)
// receives WM_DROPFILES.
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "internal.h"

// Records in a window's extended style whether it takes files, and carries dropped names to it in
// a heap object. NativeFilesDropped fills the object and posts its pointer as wParam. Once the
// post succeeds the receiver owns it: it reads the names through DragQueryFileA and must end with
// DragFinish, which deletes it.
struct HDROP__ {
    std::vector<std::string> files;
};

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    core::Window* w = core::Find(hwnd);
    if (!w) return;
    if (accept) {
        w->exStyle |= WS_EX_ACCEPTFILES;
    } else {
        w->exStyle &= ~WS_EX_ACCEPTFILES;
    }
    backend::SetNativeAcceptFiles(hwnd, accept != FALSE);
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const std::string& name = drop->files[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
    // One byte is kept for the terminator: with size 4, "video" becomes "vid" and 3 is returned.
    const std::size_t length = name.size() < size ? name.size() : size - 1;
    name.copy(buffer, length);
    buffer[length] = '\0';
    return static_cast<UINT>(length);
}

void DragFinish(HDROP drop) { delete drop; }

HWND core::FileDropTarget(HWND hwnd) {
    for (HWND at = hwnd; at; at = GetParent(at)) {
        // The nearest accepting window settles it: if its root is disabled the drop is refused,
        // without trying a parent further up.
        if (GetWindowLongPtrA(at, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return IsWindowEnabled(RootOf(at)) ? at : nullptr;
    }
    return nullptr;
}

bool core::NativeFilesDropped(HWND hwnd, std::vector<std::string> files) {
    HWND target = FileDropTarget(hwnd);
    if (!target || files.empty()) return false;
    auto* drop = new HDROP__{std::move(files)};
    // A failed post leaves no receiver to free the object, so it is deleted here.
    if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        delete drop;
        return false;
    }
    return true;
}
