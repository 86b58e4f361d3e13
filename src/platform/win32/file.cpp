// Files: the few Win32 file calls the program reads its video and the WAV
// through, on POSIX. A file handle owns one descriptor; errno becomes the
// Win32 error code that GetLastError reports. Windows' share modes have no
// counterpart here and are not imitated: no other Linux program keeps them.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "PathParts.h"
#include "internal.h"

namespace {

// Wraps POSIX descriptors in kernel objects and runs Win32-style file calls on them. CreateFileA
// and GetStdHandle make the objects, and the other handle calls get back to the descriptor through
// FileOf, directly or by way of StatOf. Results pass through Fail or Succeed, which set the
// thread's last error from errno or clear it. Destroying an object closes its descriptor, so a
// descriptor must belong to one object only.
struct FileObject : core::KernelObject {
    explicit FileObject(int descriptor) : fd(descriptor) {}
    ~FileObject() override { close(fd); }
    int fd;
};

// Several errno values share one Win32 code, so the mapping cannot be reversed; a value not listed
// becomes ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EFBIG: return ERROR_FILE_TOO_LARGE;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        default: return ERROR_GEN_FAILURE;
    }
}

// The default argument reads errno at the moment of the call, so call this straight after the
// failing system call, before anything else can change errno. It returns FALSE so that callers can
// return it directly.
BOOL Fail(int error = errno) {
    SetLastError(ErrorFromErrno(error));
    return FALSE;
}

BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A handle holds a KernelObject pointer, so it must be cast back to exactly that type before the
// dynamic_cast. A kernel object of another kind gives null here, which callers report as EBADF,
// that is ERROR_INVALID_HANDLE.
FileObject* FileOf(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<FileObject*>(static_cast<core::KernelObject*>(handle));
}

// On false the last error is already set, so callers just return their own failure value.
bool StatOf(HANDLE handle, struct stat* st) {
    FileObject* f = FileOf(handle);
    if (!f) return Fail(EBADF);
    return fstat(f->fd, st) == 0 || Fail();
}

// Read-only means that nobody has a write bit: mode 0444 gives READONLY, 0644 does not. NORMAL is
// returned only when no other attribute applies. A link shows up only in data from lstat or from a
// descriptor opened on the link itself.
DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISLNK(st.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    else if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The Unix epoch (0 s, 0 ns) gives 116444736000000000 ticks, split into high 0x019DB1DE and low
// 0xD53E8000.
FILETIME FileTimeOf(const struct timespec& t) {
    // 100-nanosecond intervals since 1601-01-01, as Windows counts.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ULL) * 10000000ULL +
                                static_cast<std::uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat st {};
    if (!path || lstat(path, &st) != 0) {
        Fail(path ? errno : ENOENT);
        return INVALID_FILE_ATTRIBUTES;
    }
    Succeed();
    return AttributesOf(st);
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
    if (!path) {
        Fail(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    if (!read && !write) flags |= O_PATH;  // querying only
    else if (read && write) flags |= O_RDWR;
    else flags |= write ? O_WRONLY : O_RDONLY;
    // With O_PATH, O_NOFOLLOW opens a link itself, as Windows does.
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) flags |= O_NOFOLLOW;
    switch (disposition) {
        // O_EXCL makes the existence check and the creation one step: a name already taken fails
        // with EEXIST, reported as ERROR_FILE_EXISTS.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL | O_NOFOLLOW; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        // Any other disposition is refused before the file system is touched.
        default: Fail(EINVAL); return INVALID_HANDLE_VALUE;
    }
    // A pipe opened for reading would wait for a writer: open without waiting.
    if (!(flags & O_PATH)) flags |= O_NONBLOCK;
    // The process's umask takes bits away from 0666 when a file is created.
    int fd = open(path, flags, 0666);
    // The retry is only for callers that asked for folders with BACKUP_SEMANTICS, and never when
    // creating. FlushFileBuffers can then sync the folder through the read-only descriptor.
    if (fd < 0 && errno == EISDIR && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) && !(flags & O_CREAT)) {
        // Windows opens a folder for writing (to flush it); a descriptor here only reads.
        fd = open(path, (flags & ~(O_WRONLY | O_RDWR)) | O_RDONLY | O_DIRECTORY, 0);
    }
    if (fd < 0) {
        // Creating, a missing name can only be a missing folder.
        Fail(errno == ENOENT && (flags & O_CREAT) ? ENOTDIR : errno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // Opening a folder read-only or with O_PATH succeeds on POSIX, so the refusal has to be made
    // here, after the open.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
        close(fd);  // Windows opens a folder only when asked to
        Fail(EISDIR);
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking mode was wanted for the open alone. Left on, ReadFile on an empty pipe would
    // fail with EAGAIN instead of waiting for data.
    if (!(flags & O_PATH)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Succeed();
    // The cast to KernelObject comes before the conversion to HANDLE because FileOf casts back to
    // that same type.
    return static_cast<core::KernelObject*>(new FileObject(fd));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPOVERLAPPED) {
    FileObject* f = FileOf(file);
    if (read) *read = 0;
    if (!f) return Fail(EBADF);
    DWORD done = 0;
    // One read may return fewer bytes than asked, as pipes often do, so this goes on until the
    // request is filled, the end is reached or an error occurs.
    while (done < toRead) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
        // A signal interrupted the call before any data moved, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail();
        if (n == 0) break;  // the end of the file: a short read, not a failure
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return Succeed();
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPOVERLAPPED) {
    FileObject* f = FileOf(file);
    if (written) *written = 0;
    if (!f) return Fail(EBADF);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Bytes from earlier passes are already written, so the caller is told how many before
            // the failure is reported.
            if (written) *written = done;
            return Fail();
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return Succeed();
}

// Distance 0 with FILE_CURRENT reports the position without moving it. A pipe cannot seek, so the
// call fails there.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
    FileObject* f = FileOf(file);
    if (!f) return Fail(EBADF);
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t at = lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (at < 0) return Fail();
    if (newPosition) newPosition->QuadPart = at;
    return Succeed();
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    struct stat st {};
    if (!StatOf(file, &st)) return FALSE;
    size->QuadPart = st.st_size;
    return Succeed();
}

// Volume serial and file index come from the device and inode numbers, so together they tell
// whether two handles refer to the same file. 64-bit values are split in halves: a size of
// 0x100000005 gives high 1 and low 5.
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    struct stat st {};
    if (!StatOf(file, &st)) return FALSE;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const auto index = static_cast<std::uint64_t>(st.st_ino);
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    *info = BY_HANDLE_FILE_INFORMATION{};
    info->dwFileAttributes = AttributesOf(st);
    info->ftCreationTime = FileTimeOf(st.st_ctim);
    info->ftLastAccessTime = FileTimeOf(st.st_atim);
    info->ftLastWriteTime = FileTimeOf(st.st_mtim);
    // Folds the 64-bit device number into 32 bits so that its upper half still counts.
    info->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size);
    info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info->nFileIndexLow = static_cast<DWORD>(index);
    return Succeed();
}

DWORD GetFileType(HANDLE file) {
    struct stat st {};
    if (!StatOf(file, &st)) return FILE_TYPE_UNKNOWN;
    Succeed();
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_DISK;
}

// A handle opened with access 0 has an O_PATH descriptor, which fsync rejects with EBADF.
BOOL FlushFileBuffers(HANDLE file) {
    FileObject* f = FileOf(file);
    if (!f) return Fail(EBADF);
    return fsync(f->fd) == 0 ? Succeed() : Fail();
}

// An absolute name is taken unchanged. A relative one is joined to the current folder, loses its
// leading "./" parts and one trailing slash: from /home, "./a.txt" gives "/home/a.txt" and "."
// gives "/home".
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
    if (!name || !*name) {
        Fail(EINVAL);
        return 0;
    }
    std::string full;
    if (name[0] == '/') {
        full = name;
    } else {
        char folder[PATH_MAX];
        if (!getcwd(folder, sizeof folder)) {
            Fail();
            return 0;
        }
        full = folder;
        if (full.back() != '/') full += '/';
        // "./" adds nothing; ".." stays, for the kernel to follow.
        const char* rest = name;
        while (rest[0] == '.' && rest[1] == '/') {
            rest += 2;
            while (*rest == '/') ++rest;
        }
        full += std::strcmp(rest, ".") == 0 ? "" : rest;
        if (full.size() > 1 && full.back() == '/') full.pop_back();
    }
    // The size needed counts the terminator, the length on success does not: "/home/a.txt" returns
    // 12 when the buffer is too small and 11 when it fits.
    if (full.size() + 1 > size || !buffer) return static_cast<DWORD>(full.size() + 1);
    full.copy(buffer, full.size());
    buffer[full.size()] = '\0';
    // FolderLength is the offset of the last part; if nothing follows the folder, filePart becomes
    // null.
    if (filePart) *filePart = buffer[FolderLength(buffer)] ? buffer + FolderLength(buffer) : nullptr;
    Succeed();
    return static_cast<DWORD>(full.size());
}

HANDLE GetStdHandle(DWORD which) {
    const int fd = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : which == STD_ERROR_HANDLE ? 2 : -1;
    if (fd < 0) {
        Fail(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    // A process started without one has none: null, as on Windows.
    if (fcntl(fd, F_GETFD) == -1) return nullptr;
    static HANDLE handles[3];
    // The object is made on first use and kept, so repeated calls return the same handle and one
    // descriptor never gets two owners.
    if (!handles[fd]) handles[fd] = static_cast<core::KernelObject*>(new FileObject(fd));
    return handles[fd];
}

BOOL AttachConsole(DWORD) {
    // There are no consoles here: a program always has the terminal it was started with.
    return Fail(EINVAL);
}
