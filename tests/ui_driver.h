// Helpers that drive windows from a test the way a user would, through Win32
// messages (a click, a key), with steps run later inside whatever loop is
// pumping. The same on Linux and on Windows; what only one platform can do (its
// file dialog, its timers, starting its user interface) is in its own piece.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "afxwin.h"

namespace uitest {

// A limit for a condition to come true: generous, since the machine may be busy.
class Deadline {
public:
    explicit Deadline(int seconds = 60)
        : end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}
    bool Passed() const { return std::chrono::steady_clock::now() > end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

// An application object for tests: the framework needs one, the tests run it.
class TestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};

// A press of the button, as a click of the mouse gives it.
inline void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// A key pressed and let go as the window system delivers it: to the focused
// window when that lies inside `top`, else to `top` itself.
inline void PressKey(HWND top, WPARAM vk) {
    HWND focus = GetFocus();
    HWND root = focus;
    while (root && GetParent(root)) root = GetParent(root);
    PostMessageA(focus && root == top ? focus : top, WM_KEYDOWN, vk, 0);
    PostMessageA(focus && root == top ? focus : top, WM_KEYUP, vk, 0);
}

inline std::string TextOf(HWND hwnd) {
    char buffer[8192] = "";  // a message about several videos with long paths
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// The first top-level dialog-class window with this caption, once it is shown
// (a box is shown once its controls and texts are in place), or null.
inline HWND FindBox(const char* caption) {
    HWND box = FindWindowA("#32770", caption);
    return box && IsWindowVisible(box) ? box : nullptr;
}

}  // namespace uitest

#ifdef _WIN32
#include "ui_driver_windows.h"
#else
#include "ui_driver_qt.h"
#endif

namespace uitest {

// Starts the user interface on this thread, with the common controls.
inline void StartUi() {
    std::string problem;
    if (!native::StartUserInterface(problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
}

// Runs steps on the user-interface thread inside whatever loop is pumping there,
// through a hidden window's posted messages. A step that returns false is tried
// again a little later.
class Driver {
public:
    Driver() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &Driver::Proc;
            wc.lpszClassName = "UiTestDriver";
            RegisterClassA(&wc);
            registered = true;
        }
        hwnd_ = CreateWindowExA(0, "UiTestDriver", "driver", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Steps not finished by now are dropped: their messages die with the window.
    ~Driver() {
        DestroyWindow(hwnd_);
        for (auto* step : pending_) delete step;
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    void Later(std::function<bool()> step) {
        auto* copy = new std::function<bool()>(std::move(step));
        pending_.insert(copy);
        PostMessageA(hwnd_, WM_APP, 0, reinterpret_cast<LPARAM>(copy));
    }
    HWND hwnd() const { return hwnd_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != WM_APP) return DefWindowProcA(hwnd, msg, wParam, lParam);
        auto* self = reinterpret_cast<Driver*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        auto* step = reinterpret_cast<std::function<bool()>*>(lParam);
        if (!self || !self->pending_.count(step)) return 0;
        if ((*step)()) {
            self->pending_.erase(step);
            delete step;
        } else {
            // Tried again from a timer, so that the queue runs empty meanwhile, as
            // it does between a user's actions.
            native::PostLater(hwnd, lParam);
        }
        return 0;
    }
    HWND hwnd_;
    std::set<std::function<bool()>*> pending_;
};

}  // namespace uitest
