// Helpers that drive windows from a test the way a user would: real Qt key and
// close events, real clicks, and steps run later inside whatever loop is pumping.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "afxwin.h"
#include "startup.h"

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

// Starts the user interface on this thread, with the common controls.
inline void StartUi() {
    std::string problem;
    if (!platform::StartUserInterface(problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
}

inline QWidget* WidgetOf(HWND hwnd) {
    for (QWidget* w : QApplication::allWidgets()) {
        QVariant v = w->property("win32hwnd");
        if (v.isValid() && reinterpret_cast<HWND>(v.value<quintptr>()) == hwnd) return w;
    }
    return nullptr;
}

// A key pressed and released as the window system delivers it: to the focused
// widget of the window.
inline void PressKey(HWND top, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = WidgetOf(top);
    QPointer<QWidget> target = window && window->focusWidget() ? window->focusWidget() : window;
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    if (target) QApplication::sendEvent(target, &release);
}

inline void RequestClose(HWND top) {
    if (QWidget* w = WidgetOf(top)) w->close();
}

inline void Click(HWND button) {
    if (auto* w = WidgetOf(button)) QMetaObject::invokeMethod(w, "click");
}

inline std::string TextOf(HWND hwnd) {
    char buffer[1024];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// The first top-level dialog-class window with this caption, or null.
inline HWND FindBox(const char* caption) { return FindWindowA("#32770", caption); }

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
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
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
            QTimer::singleShot(5, [hwnd, lParam] { PostMessageA(hwnd, WM_APP, 0, lParam); });
        }
        return 0;
    }
    HWND hwnd_;
    std::set<std::function<bool()>*> pending_;
};

}  // namespace uitest
