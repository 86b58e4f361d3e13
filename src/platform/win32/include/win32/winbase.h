// Part of win32.h: the system's base (kernel) calls: errors, the module, files,
// threads, the process and the time.
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include <cstddef>

#include "windef.h"

using PSECURITY_DESCRIPTOR = void*;
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    PSECURITY_DESCRIPTOR lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;

// ---- errors, thread ids and the tick count ----------------------------------

constexpr UINT ERROR_SUCCESS = 0;
constexpr UINT ERROR_FILE_NOT_FOUND = 2;
constexpr UINT ERROR_PATH_NOT_FOUND = 3;
constexpr UINT ERROR_ACCESS_DENIED = 5;
constexpr UINT ERROR_INVALID_HANDLE = 6;
constexpr UINT ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr UINT ERROR_NOT_SAME_DEVICE = 17;
constexpr UINT ERROR_WRITE_PROTECT = 19;
constexpr UINT ERROR_GEN_FAILURE = 31;
constexpr UINT ERROR_SHARING_VIOLATION = 32;
constexpr UINT ERROR_HANDLE_DISK_FULL = 39;
constexpr UINT ERROR_FILE_EXISTS = 80;
constexpr UINT ERROR_INVALID_PARAMETER = 87;
constexpr UINT ERROR_DISK_FULL = 112;
constexpr UINT ERROR_DIR_NOT_EMPTY = 145;
constexpr UINT ERROR_ALREADY_EXISTS = 183;
constexpr UINT ERROR_NO_MORE_FILES = 18;
constexpr UINT ERROR_FILENAME_EXCED_RANGE = 206;
constexpr UINT ERROR_FILE_TOO_LARGE = 223;
constexpr UINT ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr UINT ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr UINT ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr UINT ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

DWORD GetCurrentThreadId();
DWORD GetLastError();
void SetLastError(DWORD error);
DWORD GetTickCount();

// ---- the module -------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR name);
// The program file's full path (the module null is the program).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);

// ---- files -------------------------------------------------------------------

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
constexpr DWORD FILE_TYPE_DISK = 0x0001;
constexpr DWORD FILE_TYPE_CHAR = 0x0002;
constexpr DWORD FILE_TYPE_PIPE = 0x0003;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD MAX_PATH = 260;

// What stands at a path, not following a link: a link has FILE_ATTRIBUTE_REPARSE_POINT
// (whether or not its target exists); anything that is neither a file, a folder
// nor a link (a pipe, a device) has FILE_ATTRIBUTE_DEVICE.
DWORD GetFileAttributesA(LPCSTR path);
// Access 0 opens for querying only (it never blocks, not even on a pipe).
// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of what it points to.
// The share mode is not kept: no other program here keeps share modes.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPOVERLAPPED overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
BOOL FlushFileBuffers(HANDLE file);
// FILE_TYPE_DISK for a file, a folder or a block device (Windows says so of a
// disk too), FILE_TYPE_CHAR for a character device, FILE_TYPE_PIPE for a pipe
// or a socket; FILE_TYPE_UNKNOWN, with the error, for a handle that is no file.
DWORD GetFileType(HANDLE file);
// The full path of a file name, from the current folder; `filePart` (if given)
// points at its last part. Its length, or the size needed when the buffer is
// too small; 0 on failure. Here a ".." stays as it is: a lexical ".." could
// name another folder than the one a link leads to.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);

inline DWORD GetFileAttributes(LPCSTR p) { return GetFileAttributesA(p); }

// ---- threads ------------------------------------------------------------------

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr DWORD CREATE_SUSPENDED = 0x4;

// With CREATE_SUSPENDED in `flags` the thread runs only once resumed.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, std::size_t stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags, DWORD* threadId);
// Lets a thread created suspended run: its suspend count before (1 the first
// time, 0 once it runs), (DWORD)-1 for no thread.
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
BOOL CloseHandle(HANDLE handle);
void Sleep(DWORD milliseconds);

// ---- the process -----------------------------------------------------------

// Ends the process at once with the exit code, whatever its threads are doing.
[[noreturn]] void ExitProcess(UINT exitCode);

// The process's current folder: its length (without the terminating zero), or
// the size needed when the buffer is too small; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
// Sets (or, given null, removes) one of the process's environment variables,
// which the libraries it loads read too.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

// The standard handles: null when the process was started without one (a
// windowed program started from a console on Windows).
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);
HANDLE GetStdHandle(DWORD which);
// Attaches the process to a console (its parent's); never possible here.
BOOL AttachConsole(DWORD processId);

// The arguments the process was started with, the program's name first, as the
// C runtime keeps them: here the bytes as they were given, whatever their encoding.
extern int __argc;
extern char** __argv;

// The program's entry: the process start-up calls it on the user-interface thread.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// ---- time --------------------------------------------------------------------

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
void GetLocalTime(LPSYSTEMTIME time);
