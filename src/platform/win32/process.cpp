// The process: its entry, its end, its program file and the local time.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <unistd.h>

#include "win32.h"

void ExitProcess(UINT exitCode) {
    // _exit runs no exit handlers and flushes no stdio buffers, so text still waiting in them
    // would be lost without this flush.
    std::fflush(nullptr);
    _exit(static_cast<int>(exitCode));
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    // Only the program's own file can be named: by a null module, or by the handle that
    // GetModuleHandleA(nullptr) gives.
    if (!buffer || size == 0 || (module && module != GetModuleHandleA(nullptr))) return 0;
    char path[PATH_MAX];
    // readlink writes no closing zero, so the length n, not a search for a zero, bounds the copy
    // below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    // Cut to fit, as the real call does.
    const DWORD length = static_cast<DWORD>(n) < size ? static_cast<DWORD>(n) : size - 1;
    std::copy(path, path + length, buffer);
    buffer[length] = '\0';
    return length;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    char path[PATH_MAX];
    if (!getcwd(path, sizeof path)) return 0;
    const DWORD length = static_cast<DWORD>(std::strlen(path));
    // The two results count differently. For "/tmp", a size of 4 returns 5, the room needed with
    // the zero, and leaves the buffer alone; a size of 5 fills it and returns 4, the length
    // without the zero.
    if (!buffer || length + 1 > size) return length + 1;
    std::copy(path, path + length + 1, buffer);
    return length;
}

BOOL SetCurrentDirectoryA(LPCSTR path) { return path && chdir(path) == 0; }

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (!name || !*name || std::strchr(name, '=')) return FALSE;
    // A null value removes the variable, which also succeeds if there was none; an empty value
    // sets it to an empty text.
    return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

void GetLocalTime(LPSYSTEMTIME time) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    if (!localtime_r(&seconds, &local)) local = std::tm{};
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
}
