// Shared state of the Win32 core: the window table, the thread queues and the
// hooks that the backend calls. Not part of the interface that applications see.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32.h"

namespace backend {
struct CreateInfo;
}

namespace core {

// What a HANDLE points to: CloseHandle deletes it, whatever its kind.
struct KernelObject {
    virtual ~KernelObject() = default;
};

struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};

struct Menu {
    std::vector<MenuItem> items;
};

struct Window {
    HWND hwnd = nullptr;
    DWORD thread = 0;
    std::string className;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-levels only
    int id = 0;
    std::string text;
    LONG_PTR userData = 0;
    bool destroying = false;

    // dialogs
    bool isDialog = false;
    DLGPROC dlgProc = nullptr;
    LONG_PTR dlgMsgResult = 0;
    LONG_PTR dlgUser = 0;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    int defId = IDOK;
    std::string fontFace;
    int fontPoints = 0;
    SIZE baseUnits{0, 0};
    HWND lastFocus = nullptr;
    // Focus cues stay hidden until the keyboard is used (WM_CHANGEUISTATE).
    WORD uiState = UISF_HIDEFOCUS | UISF_HIDEACCEL;

    // controls and frames
    int progMin = 0, progMax = 100, progPos = 0;
    bool pushed = false;  // a button held down by the Space key
    HICON iconBig = nullptr, iconSmall = nullptr;
    std::unique_ptr<Menu> sysMenu;
};

// The window table. Handles are never reused, so a stale handle is simply unknown.
// The lock guards the table, not the windows: a window's fields are written only
// on its own thread, apart from the handle lookups that PostMessage makes.
std::recursive_mutex& TableLock();
Window* Find(HWND hwnd);  // caller holds TableLock() or is on the window's thread
std::vector<HWND> TopLevelWindows();
std::vector<HWND> Children(HWND parent);
std::vector<HWND> OwnedWindows(HWND owner);

// Runs `call` on the user-interface thread and waits for it (the way Win32 runs a
// message sent across threads inside the receiver's GetMessage/PeekMessage).
void RunOnUiThread(const std::function<void()>& call);

// Queues a key of the user's for the top-level window `top` of this thread: it
// goes to whichever of its controls has the focus when it is taken.
void PostInput(HWND top, UINT message, WPARAM vk);

// The modal loop of the dialog manager: retrieves and dispatches until `done`
// holds, letting `hDlg` (if any) pre-translate keys. A quit request met here
// ends the loop and is posted again for the loop outside. Returns false then.
bool RunModalLoop(HWND hDlg, const std::function<bool()>& done);

// Starts the user interface on first use; false (after saying why on stderr)
// when there is no display.
bool EnsureStarted();
void NoteUiThread();

// Makes the window and its native counterpart; `out` receives its record.
HWND CreateWindowInternal(const backend::CreateInfo& base, const std::string& className, WNDPROC proc,
                          int id, Window** out);
// The top-level window that a window lies in (itself for a top-level).
HWND RootOf(HWND hwnd);

// The dialog manager's: the font of a template that names none (also the
// message box's) and the placement of a centred dialog.
const char* const kDefaultFace = "MS Shell Dlg";
constexpr int kDefaultPoints = 8;
RECT CentredRect(HWND owner, int width, int height);

// Called by the backend.
void NativePaint(HWND hwnd);
void NativeFocusChanged(HWND hwnd);
void NativeClicked(HWND hwnd);
void NativeCloseRequest(HWND hwnd);
void NativeKey(HWND focusOrWindow, WPARAM vk, bool down);
// The window's menu, asked for by the mouse (shown at the pointer) or by the
// keyboard (shown at the window's top left corner, as Windows shows it).
void NativeContextMenu(HWND hwnd, bool fromKeyboard = false);
// The window that takes files dropped on `hwnd` (itself or a parent with
// WS_EX_ACCEPTFILES, in an enabled top-level window), or null.
HWND FileDropTarget(HWND hwnd);
// Posts WM_DROPFILES with the names (8-bit file-name encoding) to that window;
// false when no window takes them.
bool NativeFilesDropped(HWND hwnd, std::vector<std::string> files);

// The process start-up keeps its arguments (__argc, __argv) and the text of
// those after the program's name, which is WinMain's.
void SetCommandLine(int argc, char** argv);
const char* CommandLineArguments();

// Built-in window classes.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
void RegisterProgressClass();
bool IsProgressClassRegistered();

HICON IconFromResource(int id);
int IconSizeOf(HICON icon);

}  // namespace core
