// The thread message queue.
//
// Hazards of nested loops, read before changing anything here:
// - Every modal window (a dialog, a message box, the file dialog) runs a loop of
//   its own inside the handler that opened it. Loops nest; only the innermost one
//   retrieves messages, and it dispatches them to every window of the thread.
// - A quit request ends the innermost loop that retrieves it. That loop posts it
//   again, so each loop outside it ends in turn.
// - Never keep a pointer to "the current loop" or to a window across a dispatch:
//   the handler may have ended the loop or destroyed the window. Look windows up
//   again by handle.
// - Posting is the only thing other threads do here. A post after the window is
//   gone is dropped quietly when it is dispatched.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <thread>

#include "backend.h"
#include "internal.h"

namespace {

struct ThreadQueue {
    std::mutex lock;
    std::condition_variable changed;
    // Posted messages and the user's keys, in the order they came. A key is
    // addressed to its top-level window and goes to the control that has the
    // focus when it is taken from the queue, as the system routes input.
    struct Entry {
        MSG msg;
        bool toFocus;
    };
    std::deque<Entry> posted;
    bool quitPending = false;
    int quitCode = 0;
    std::deque<std::function<void()>> sent;  // calls from other threads, run here
};

// The queues outlive every thread: a worker may still post while the process
// ends, so they are never destroyed.
std::mutex& QueuesLock() {
    static auto* m = new std::mutex;
    return *m;
}

std::map<DWORD, std::shared_ptr<ThreadQueue>>& Queues() {
    static auto* queues = new std::map<DWORD, std::shared_ptr<ThreadQueue>>;
    return *queues;
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
    std::lock_guard<std::mutex> guard(QueuesLock());
    auto& slot = Queues()[thread];
    if (!slot) slot = std::make_shared<ThreadQueue>();
    return slot;
}

std::atomic<DWORD> g_uiThread{0};

bool IsUiThreadId(DWORD thread) {
    return backend::IsStarted() && thread == g_uiThread.load();
}

void WakeThread(DWORD thread, ThreadQueue& q) {
    if (IsUiThreadId(thread)) {
        backend::Wake();
    } else {
        q.changed.notify_all();
    }
}

void RunSentCalls(ThreadQueue& q) {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.sent.empty()) return;
            call = std::move(q.sent.front());
            q.sent.pop_front();
        }
        call();
    }
}

// Which keys are down, as of the key messages the thread has taken from its queue.
thread_local bool t_keyDown[256] = {};

bool TakeMessage(ThreadQueue& q, MSG* msg, bool remove) {
    bool toFocus = false;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.posted.empty()) {
            if (!q.quitPending) return false;
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
            if (remove) q.quitPending = false;
            return true;
        }
        *msg = q.posted.front().msg;
        toFocus = q.posted.front().toFocus;
        if (remove) q.posted.pop_front();
    }
    if (toFocus) {
        HWND focus = GetFocus();
        if (focus && core::RootOf(focus) == msg->hwnd) msg->hwnd = focus;
    }
    if (remove && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam < 256) {
        t_keyDown[msg->wParam] = msg->message == WM_KEYDOWN;
    }
    return true;
}

}  // namespace

namespace core {

void NoteUiThread() { g_uiThread.store(GetCurrentThreadId()); }

void RunOnUiThread(const std::function<void()>& call) {
    DWORD ui = g_uiThread.load();
    if (ui == 0 || ui == GetCurrentThreadId()) {
        call();
        return;
    }
    auto q = QueueOf(ui);
    std::promise<void> finished;
    auto done = finished.get_future();
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->sent.emplace_back([&call, &finished] {
            call();
            finished.set_value();
        });
    }
    WakeThread(ui, *q);
    done.wait();
}

void PostInput(HWND top, UINT message, WPARAM vk) {
    const DWORD thread = GetCurrentThreadId();
    auto q = QueueOf(thread);
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->posted.push_back({MSG{top, message, vk, 0, GetTickCount(), {0, 0}}, true});
    }
    WakeThread(thread, *q);
}

bool RunModalLoop(HWND hDlg, const std::function<bool()>& done) {
    while (!done()) {
        MSG msg;
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (hDlg && IsWindow(hDlg) && IsDialogMessageA(hDlg, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

}  // namespace core

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD thread;
    if (hWnd == nullptr) {
        thread = GetCurrentThreadId();
    } else {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        core::Window* w = core::Find(hWnd);
        if (!w || w->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = w->thread;
    }
    auto q = QueueOf(thread);
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->posted.push_back({MSG{hWnd, msg, wParam, lParam, GetTickCount(), {0, 0}}, false});
    }
    WakeThread(thread, *q);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    DWORD thread = GetCurrentThreadId();
    auto q = QueueOf(thread);
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->quitPending = true;
        q->quitCode = exitCode;
    }
    WakeThread(thread, *q);
}

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT removeMsg) {
    DWORD thread = GetCurrentThreadId();
    auto q = QueueOf(thread);
    RunSentCalls(*q);
    if (IsUiThreadId(thread)) backend::ProcessPendingEvents();
    RunSentCalls(*q);
    return TakeMessage(*q, msg, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND, UINT, UINT) {
    DWORD thread = GetCurrentThreadId();
    auto q = QueueOf(thread);
    // The toolkit's own events (input, painting, timers) are handled on every call,
    // so a steady stream of posted messages cannot starve them.
    const bool ui = IsUiThreadId(thread);
    if (ui) backend::ProcessPendingEvents();
    for (;;) {
        RunSentCalls(*q);
        if (TakeMessage(*q, msg, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        if (ui) {
            backend::WaitForEvents();
        } else {
            std::unique_lock<std::mutex> lk(q->lock);
            q->changed.wait(lk, [&] { return !q->posted.empty() || q->quitPending || !q->sent.empty(); });
        }
    }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

SHORT GetKeyState(int virtKey) {
    return virtKey >= 0 && virtKey < 256 && t_keyDown[virtKey] ? static_cast<SHORT>(0x8000) : 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg->hwnd == nullptr) return 0;
    WNDPROC proc;
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        core::Window* w = core::Find(msg->hwnd);
        if (!w || w->destroying || w->thread != GetCurrentThreadId()) return 0;
        proc = w->proc;
    }
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    DWORD thread;
    {
        std::lock_guard<std::recursive_mutex> guard(core::TableLock());
        core::Window* w = core::Find(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = w->proc;
        thread = w->thread;
    }
    if (thread == GetCurrentThreadId()) return proc(hWnd, msg, wParam, lParam);

    // Across threads: the receiver runs it inside its own GetMessage or PeekMessage.
    auto q = QueueOf(thread);
    std::promise<LRESULT> answer;
    auto result = answer.get_future();
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->sent.emplace_back([=, &answer] {
            LRESULT r = 0;
            WNDPROC current = nullptr;
            {
                std::lock_guard<std::recursive_mutex> g(core::TableLock());
                if (core::Window* w = core::Find(hWnd)) current = w->proc;
            }
            if (current) r = current(hWnd, msg, wParam, lParam);
            answer.set_value(r);
        });
    }
    WakeThread(thread, *q);
    return result.get();
}
