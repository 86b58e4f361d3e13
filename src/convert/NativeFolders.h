// What the native halves of the output file share on each platform
// (OutputFile_posix.cpp with Leftovers_posix.cpp, OutputFile_win32.cpp with
// Leftovers_win32.cpp): whose a folder is, and the removal of what dead runs
// left, each in its platform's own terms.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>

// A handle closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// A path in the program's 8-bit encoding as the wide calls take it past
// MAX_PATH: full, with backslashes, in the \\?\ form (\\?\UNC\ for a share).
std::wstring LongPath(std::string_view path);
// The same for a wide path already full (as GetFinalPathNameByHandleW gives it).
std::wstring LongPath(std::wstring path);

// Whether the handle holds a folder, not a link, that belongs to this
// process's user, or to the owner the process gives new files (some systems,
// Wine, give new folders the one and name the other as the token's owner):
// nobody else can have made it, nor put anything inside it.
bool IsOwnFolder(HANDLE folder);

// Removes, from the folder at `folder` (a long path), every private folder
// that a dead run left.
void RemoveLeftovers(const std::wstring& folder);
#else
#include <unistd.h>

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Whether the descriptor holds a folder that this process's user owns:
// nobody else can have made it, nor put anything inside it.
bool IsOwnFolder(int folder);

// Removes, from the folder the descriptor holds, every private folder that a
// dead run left.
void RemoveLeftovers(int folder);
#endif
