// The end of the session: a logout, a lost display or a signal to stop. The
// program's windows are told, as Windows tells them, so that they can remove
// what they were writing; then the process ends without running exit code,
// which the engine's threads, still at work, would not survive.
#include <atomic>
#include <vector>

#include "internal.h"
#include "startup.h"

namespace {

std::atomic<bool> g_ending{false};

// The windows of the calling thread that are still there.
std::vector<HWND> OwnWindows() {
    const DWORD self = GetCurrentThreadId();
    std::vector<HWND> own;
    std::lock_guard<std::recursive_mutex> guard(core::TableLock());
    for (HWND hwnd : core::TopLevelWindows()) {
        const core::Window* w = core::Find(hwnd);
        if (w && !w->destroying && w->thread == self) own.push_back(hwnd);
    }
    return own;
}

}  // namespace

namespace core {

void EndSession(int exitCode) {
    if (!g_ending.exchange(true)) {
        for (HWND hwnd : OwnWindows()) SendMessageA(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    }
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace core
