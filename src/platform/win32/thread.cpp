// Threads and what belongs to each: its id, its last error; the tick count,
// Sleep and the handles that CloseHandle ends.
#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "internal.h"

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local DWORD t_lastError = 0;

}  // namespace

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

DWORD GetTickCount() {
    using namespace std::chrono;
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

namespace {
struct ThreadHandle : core::KernelObject {
    DWORD id = 0;
};
}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD, DWORD* threadId) {
    auto* handle = new ThreadHandle;
    std::promise<DWORD> idPromise;
    auto idFuture = idPromise.get_future();
    try {
        std::thread([start, param, &idPromise] {
            idPromise.set_value(GetCurrentThreadId());
            start(param);
        }).detach();
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    handle->id = idFuture.get();
    if (threadId) *threadId = handle->id;
    return static_cast<core::KernelObject*>(handle);
}

BOOL SetThreadPriority(HANDLE thread, int) { return thread ? TRUE : FALSE; }

BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<core::KernelObject*>(handle);
    return TRUE;
}
