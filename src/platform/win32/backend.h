// What the Win32 core needs from a real user interface. The core keeps every
// window's state and runs every message; a backend only draws, measures and
// turns the toolkit's input into posted messages. The Qt backend in ../qt/
// implements these functions.
#pragma once

#include <string>

#include "win32.h"

namespace backend {

enum class StartResult { Started, NoDisplay };

// Creates the toolkit's application on the calling thread, which becomes the
// user-interface thread. `problem` receives a one-line reason on failure.
StartResult Start(std::string& problem);
bool IsStarted();
bool IsUiThread();

// Blocks until the toolkit has handled at least one event or Wake() was called.
void WaitForEvents();
// Handles what the toolkit has pending, without blocking.
void ProcessPendingEvents();
// Thread-safe: makes a WaitForEvents() on the user-interface thread return.
void Wake();

enum class Kind { TopLevel, Button, Static, StaticIcon, Progress, Custom };

// What a top-level window is to a screen reader: a dialog, or a message box,
// which reads out its message.
enum class Role { Window, Dialog, Alert };

struct CreateInfo {
    Kind kind;
    HWND hwnd;
    HWND parent;  // child windows: the parent; top-levels: the owner (may be null)
    DWORD style;
    DWORD exStyle;
    std::string text;
    HICON icon;  // StaticIcon only
    RECT rect;   // pixels: client area for top-levels, parent-relative for children
    std::string fontFace;
    int fontPoints;  // 0: the toolkit's default font
    Role role;                // top-levels only
    std::string description;  // an alert's message
};

void CreateNative(const CreateInfo& info);
void DestroyNative(HWND hwnd);
void ShowNative(HWND hwnd, int cmdShow);
bool IsNativeMinimized(HWND hwnd);
void EnableNative(HWND hwnd, bool enable);
void SetNativeText(HWND hwnd, const std::string& text);
void SetNativeRect(HWND hwnd, const RECT& rect);
RECT GetNativeRect(HWND hwnd);  // pixels, as for CreateInfo::rect
void SetNativeFocus(HWND hwnd);
void SetNativeDefault(HWND hwnd, bool isDefault);
void SetNativePushed(HWND hwnd, bool pushed);
// Whether a top-level window shows which control has the focus.
void SetNativeFocusCues(HWND hwnd, bool shown);
void SetNativeProgress(HWND hwnd, int min, int max, int pos);
void SetNativeIcon(HWND hwnd, HICON icon, bool big);
void UpdateNative(HWND hwnd);
// Whether files dragged over the window may be dropped (core::NativeFilesDropped).
void SetNativeAcceptFiles(HWND hwnd, bool accept);

// Dialog base units of a font (the average character width and the height).
SIZE DialogBaseUnits(const std::string& fontFace, int fontPoints);
// The space a static control's text takes when its lines break as the control
// breaks them (at spaces, or inside a word too long for a line) at `maxWidth`.
SIZE MeasureText(const std::string& fontFace, int fontPoints, const std::string& text, int maxWidth);
RECT ScreenRect();

// Icons: the core owns the handles, the backend the pictures.
HICON CreateIconFromImages(const ICONIMAGEDATA* images, int count);

// Painting: only valid between BeginPaint and EndPaint of a WM_PAINT that the
// backend delivered from its own paint event.
HDC CurrentPaintDC(HWND hwnd);
void DrawIconAt(HDC hdc, int x, int y, HICON icon, int size);
void FillBackground(HDC hdc, const RECT& rect);

// Lets the user move (or size) the top-level window with the keyboard, as the
// system menu's Move and Size do; the window manager may decline.
void MoveSizeNative(HWND hwnd, bool size);

// Shows the window's system menu, at the pointer or, for the keyboard, at the
// window's top left corner; each chosen item is posted as WM_SYSCOMMAND.
void ShowSystemMenu(HWND hwnd, HMENU menu, bool atCorner);

// Runs the open-file dialog over `owner` inside the core's modal loop; returns the
// chosen file's path in the local 8-bit file-name encoding, or false if cancelled.
bool RunOpenFileDialog(HWND owner, std::string& path);

// A notice of the notification area's, for the desktop's notification
// service: a title, a text (8-bit, the locale's encoding) and what it shows
// beside them: a standard picture, or the program's own icon.
enum class NoticeIcon { None, Information, Warning, Error, Picture };
struct Notice {
    std::string title;
    std::string text;
    NoticeIcon icon = NoticeIcon::None;
    HICON picture = nullptr;  // NoticeIcon::Picture only
};
// Sends it without waiting; nothing happens where no service runs.
void SendNotice(const Notice& notice);
// Waits, at most `milliseconds`, until every notice sent has reached the
// service or failed to.
void AwaitNotices(int milliseconds);

}  // namespace backend
