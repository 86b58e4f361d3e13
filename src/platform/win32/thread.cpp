// Threads and what belongs to each: its id, its last error; the tick count,
// Sleep and the handles that CloseHandle ends.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <future>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "internal.h"

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local DWORD t_lastError = 0;
constexpr int kGiveWaySteps = 5;  // nice levels below its own at which a poller runs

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

// Sleep(0) on Windows gives the rest of the time slice to ready threads of the
// same or a higher priority, and the engine's threads ask for more than normal
// there (its input thread one step, its sound thread two): a normal thread
// that polls with Sleep(0) takes only the time they leave. Here ordinary
// threads share one priority, and a thread that never stops holds a core the
// engine would take. So a thread that gives way with Sleep(0) is set, the
// first time, one step lower than it runs (five nice levels, a third of the
// share): the engine's threads, waking, take its core first, and it still
// gets its share on a full machine, which the idle class would not promise.
// Without a privilege a priority cannot be raised again, so it holds for the
// thread's life and passes to threads it starts afterwards; a worker has
// started the engine's threads before it first polls.
void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        thread_local bool givesWay = false;
        if (!givesWay) {
            givesWay = true;
            const id_t thread = static_cast<id_t>(gettid());  // Linux keeps a nice value per thread
            errno = 0;
            const int current = getpriority(PRIO_PROCESS, thread);
            if (errno == 0) setpriority(PRIO_PROCESS, thread, std::min(current + kGiveWaySteps, 19));
        }
        sched_yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

namespace {
// What holds a suspended thread back; shared by the thread and its handle, so
// that either may go first.
struct StartGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

struct ThreadHandle : core::KernelObject {
    DWORD id = 0;
    std::shared_ptr<StartGate> gate;  // none once the thread runs
};
}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, DWORD* threadId) {
    auto* handle = new ThreadHandle;
    if (flags & CREATE_SUSPENDED) handle->gate = std::make_shared<StartGate>();
    std::promise<DWORD> idPromise;
    auto idFuture = idPromise.get_future();
    try {
        std::thread([start, param, &idPromise, gate = handle->gate] {
            idPromise.set_value(GetCurrentThreadId());
            if (gate) {
                std::unique_lock<std::mutex> lock(gate->mutex);
                gate->opened.wait(lock, [&gate] { return gate->open; });
            }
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

DWORD ResumeThread(HANDLE thread) {
    if (!thread || thread == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    auto* handle = static_cast<ThreadHandle*>(static_cast<core::KernelObject*>(thread));
    const std::shared_ptr<StartGate> gate = std::move(handle->gate);
    if (!gate) return 0;
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_one();
    return 1;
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
