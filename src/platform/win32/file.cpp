// Files: the Win32 file calls on POSIX. A file handle owns one descriptor;
// errno becomes the Win32 error code that GetLastError reports.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "PathParts.h"
#include "internal.h"

namespace {

struct FileObject : core::KernelObject {
    explicit FileObject(int descriptor) : fd(descriptor) {}
    ~FileObject() override { close(fd); }
    int fd;
};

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

BOOL Fail(int error = errno) {
    SetLastError(ErrorFromErrno(error));
    return FALSE;
}

BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

FileObject* FileOf(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<FileObject*>(static_cast<core::KernelObject*>(handle));
}

bool StatOf(HANDLE handle, struct stat* st) {
    FileObject* f = FileOf(handle);
    if (!f) return Fail(EBADF);
    return fstat(f->fd, st) == 0 || Fail();
}

DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISLNK(st.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    else if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FileTimeOf(const struct timespec& t) {
    // 100-nanosecond intervals since 1601-01-01, as Windows counts.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ULL) * 10000000ULL +
                                static_cast<std::uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The folder that holds `path`: "." for a bare name, "/" at the root.
std::string FolderOf(std::string_view path) {
    const std::size_t length = FolderLength(path);
    return length == 0 ? "." : length == 1 ? "/" : std::string(path.substr(0, length - 1));
}

// A rename is made durable by flushing the folder that holds the new name.
bool FlushFolderOf(const char* path) {
    int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    bool flushed = fsync(folder) == 0;
    close(folder);
    return flushed;
}

// Windows' share modes, as far as deleting goes, by advisory locks: a handle
// that reads or writes without FILE_SHARE_DELETE holds a shared lock, and a
// delete, a rename or a handle with DELETE access needs the exclusive one. A
// file system without locks (some network shares) keeps nobody out.
bool Locked(int fd, int how) {
    if (flock(fd, how | LOCK_NB) == 0) return false;
    return errno == EWOULDBLOCK;
}

// Held for the length of a delete or rename: the exclusive lock on a file or
// folder, or the word that a handle keeps it from being deleted. Only files and
// folders are opened for it (opening a device may do something).
class DeleteGuard {
public:
    bool InUse(const char* path) {
        struct stat st {};
        if (lstat(path, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return false;
        fd_ = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0 && Locked(fd_, LOCK_EX);
    }
    ~DeleteGuard() {
        if (fd_ >= 0) close(fd_);
    }

private:
    int fd_ = -1;
};

BOOL FailInUse() {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
}

// The one security descriptor the layer knows, and a user's identity.
constexpr std::uint32_t kDescriptorMark = 0x53445343;  // "CSDS"
constexpr std::uint32_t kSidMark = 0x44495353;         // "SSID"
constexpr char kOwnerOnly[] = "D:P(A;OICI;FA;;;OW)";

struct Sid {
    std::uint32_t mark = kSidMark;
    uid_t user = 0;
};

struct Descriptor {
    std::uint32_t mark = kDescriptorMark;
    mode_t folderMode = 0777;
    Sid owner;
};

struct TokenObject : core::KernelObject {};

struct FindObject : core::KernelObject {
    ~FindObject() override {
        if (folder) closedir(folder);
    }
    DIR* folder = nullptr;
    std::string pattern;
};

// '*' and '?' as Windows matches names, letter case ignored.
bool Matches(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
    if (*name == '\0') return false;
    return (*pattern == '?' || LowerAscii(*pattern) == LowerAscii(*name)) && Matches(pattern + 1, name + 1);
}

bool NextMatch(FindObject* find, LPWIN32_FIND_DATAA data) {
    while (dirent* entry = readdir(find->folder)) {
        if (std::strlen(entry->d_name) >= MAX_PATH || !Matches(find->pattern.c_str(), entry->d_name)) continue;
        struct stat st {};
        if (fstatat(dirfd(find->folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        *data = WIN32_FIND_DATAA{};
        data->dwFileAttributes = AttributesOf(st);
        data->ftCreationTime = FileTimeOf(st.st_ctim);
        data->ftLastAccessTime = FileTimeOf(st.st_atim);
        data->ftLastWriteTime = FileTimeOf(st.st_mtim);
        data->nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
        data->nFileSizeLow = static_cast<DWORD>(st.st_size);
        std::strcpy(data->cFileName, entry->d_name);
        return true;
    }
    return false;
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

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
    if (!path) {
        Fail(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    const bool deleting = access & DELETE;
    // DELETE access needs a descriptor that can be locked.
    if (!read && !write && !deleting) flags |= O_PATH;  // querying only
    else if (read && write) flags |= O_RDWR;
    else flags |= write ? O_WRONLY : O_RDONLY;
    // With O_PATH, O_NOFOLLOW opens a link itself, as Windows does.
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) flags |= O_NOFOLLOW;
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL | O_NOFOLLOW; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        default: Fail(EINVAL); return INVALID_HANDLE_VALUE;
    }
    // A pipe opened for reading would wait for a writer: open without waiting.
    if (!(flags & O_PATH)) flags |= O_NONBLOCK;
    int fd = open(path, flags, 0666);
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
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
        close(fd);  // Windows opens a folder only when asked to
        Fail(EISDIR);
        return INVALID_HANDLE_VALUE;
    }
    if (!(flags & O_PATH)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool inUse = deleting                                           ? Locked(fd, LOCK_EX)
                       : (read || write) && !(share & FILE_SHARE_DELETE) ? Locked(fd, LOCK_SH)
                                                                          : false;
    if (inUse) {
        close(fd);
        FailInUse();
        return INVALID_HANDLE_VALUE;
    }
    Succeed();
    return static_cast<core::KernelObject*>(new FileObject(fd));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPOVERLAPPED) {
    FileObject* f = FileOf(file);
    if (read) *read = 0;
    if (!f) return Fail(EBADF);
    DWORD done = 0;
    while (done < toRead) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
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
            if (written) *written = done;
            return Fail();
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return Succeed();
}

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

BOOL FlushFileBuffers(HANDLE file) {
    FileObject* f = FileOf(file);
    if (!f) return Fail(EBADF);
    return fsync(f->fd) == 0 ? Succeed() : Fail();
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to) return Fail(EINVAL);
    DeleteGuard source, target;
    if (source.InUse(from)) return FailInUse();
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (target.InUse(to)) return FailInUse();
        // rename replaces whatever name stands at `to` (a link is replaced, not followed)
        if (rename(from, to) != 0) return Fail();
    } else if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
        // A rename onto a taken name says "already exists", where a create says "file exists".
        auto failRename = [] {
            if (errno != EEXIST) return Fail();
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        };
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failRename();
        // A file system without the no-replace rename: a hard link never replaces either.
        if (link(from, to) == 0) {
            unlink(from);
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
            // Nor hard links (FAT and exFAT through FUSE, most network and virtual
            // machine shares): the name is checked to be free, then renamed onto.
            // A file that another program puts there in the microseconds between
            // the two is replaced; such a file system offers no way to close that.
            struct stat st {};
            if (lstat(to, &st) == 0) {
                errno = EEXIST;
                return failRename();
            }
            if (errno != ENOENT) return Fail();
            if (rename(from, to) != 0) return Fail();
        } else {
            return failRename();
        }
    }
    // The rename has happened and stands, whatever the flush says: a folder that
    // can be written but not read (a drop box) cannot even be opened to flush.
    if (flags & MOVEFILE_WRITE_THROUGH) FlushFolderOf(to);
    return Succeed();
}

BOOL ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD, LPVOID, LPVOID) {
    if (!replaced || !replacement || backup) return Fail(EINVAL);
    struct stat old {};
    if (lstat(replaced, &old) != 0) return Fail();
    if (!S_ISREG(old.st_mode)) return Fail(EINVAL);  // only a file is replaced so
    DeleteGuard source, target;
    if (source.InUse(replacement) || target.InUse(replaced)) return FailInUse();
    const int from = open(replacement, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) return Fail();
    // The group first: a change of group clears the set-group-id bit, which the
    // mode then gives back. The access control lists are extended attributes
    // ("system.posix_acl_access"), copied last so that they and the mode agree.
    // What the process may not give (another group, a "trusted." attribute) or
    // the file system does not keep is left out, as a merge error Windows ignores.
    [[maybe_unused]] const int grouped = fchown(from, static_cast<uid_t>(-1), old.st_gid);
    [[maybe_unused]] const int moded = fchmod(from, old.st_mode & 07777);
    std::string names(256, '\0');
    ssize_t length = llistxattr(replaced, names.data(), names.size());
    if (length < 0 && errno == ERANGE) {
        length = llistxattr(replaced, nullptr, 0);
        if (length > 0) {
            names.resize(static_cast<std::size_t>(length));
            length = llistxattr(replaced, names.data(), names.size());
        }
    }
    for (ssize_t at = 0; length > 0 && at < length; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        const ssize_t size = lgetxattr(replaced, name, nullptr, 0);
        if (size < 0) continue;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = lgetxattr(replaced, name, value.data(), value.size());
        if (got >= 0) fsetxattr(from, name, value.data(), static_cast<std::size_t>(got), 0);
    }
    close(from);
    if (rename(replacement, replaced) != 0) return Fail();
    FlushFolderOf(replaced);
    return Succeed();
}

BOOL DeleteFileA(LPCSTR path) {
    if (!path) return Fail(EINVAL);
    struct stat st {};
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return Fail(EISDIR);  // a folder is not a file
    DeleteGuard guard;
    if (guard.InUse(path)) return FailInUse();
    return unlink(path) == 0 ? Succeed() : Fail();
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    if (!path) return Fail(EINVAL);
    mode_t mode = 0777;
    if (security && security->lpSecurityDescriptor) {
        auto* descriptor = static_cast<const Descriptor*>(security->lpSecurityDescriptor);
        if (descriptor->mark != kDescriptorMark) return Fail(EINVAL);
        mode = descriptor->folderMode;
    }
    if (mkdir(path, mode) != 0) return errno == EEXIST ? (SetLastError(ERROR_ALREADY_EXISTS), FALSE) : Fail();
    return Succeed();
}

BOOL RemoveDirectoryA(LPCSTR path) {
    if (!path) return Fail(EINVAL);
    DeleteGuard guard;
    if (guard.InUse(path)) return FailInUse();
    return rmdir(path) == 0 ? Succeed() : Fail();
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern || !data) {
        Fail(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    const std::string folder = FolderOf(pattern);
    auto* find = new FindObject;
    find->pattern = NameOf(pattern);
    if (find->pattern == "*.*") find->pattern = "*";  // Windows' "every name", dot or not
    find->folder = opendir(folder.c_str());
    if (!find->folder) {
        const int error = errno;
        delete find;
        Fail(error);
        return INVALID_HANDLE_VALUE;
    }
    if (!NextMatch(find, data)) {
        delete find;
        Fail(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    Succeed();
    return static_cast<core::KernelObject*>(find);
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
    auto* find = handle && handle != INVALID_HANDLE_VALUE
                     ? dynamic_cast<FindObject*>(static_cast<core::KernelObject*>(handle))
                     : nullptr;
    if (!find || !data) return Fail(EBADF);
    if (NextMatch(find, data)) return Succeed();
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

BOOL FindClose(HANDLE find) { return CloseHandle(find); }

DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD) {
    FileObject* f = FileOf(file);
    if (!f) {
        Fail(EBADF);
        return 0;
    }
    char text[40];
    const int length = std::snprintf(text, sizeof text, "/proc/self/fd/%d", f->fd);
    if (!path || static_cast<DWORD>(length) + 1 > size) return static_cast<DWORD>(length) + 1;
    std::memcpy(path, text, static_cast<std::size_t>(length) + 1);
    Succeed();
    return static_cast<DWORD>(length);
}

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD, PSECURITY_DESCRIPTOR* descriptor,
                                                          DWORD* size) {
    if (!text || !descriptor || std::strcmp(text, kOwnerOnly) != 0) return Fail(EINVAL);
    auto* made = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor)));
    if (!made) return Fail(ENOMEM);
    *made = Descriptor{};
    made->folderMode = 0700;
    made->owner.user = geteuid();
    *descriptor = made;
    if (size) *size = sizeof(Descriptor);
    return Succeed();
}

DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, DWORD what, PSID* owner, PSID* group, PACL* dacl,
                      PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    struct stat st {};
    if (type != SE_FILE_OBJECT || what != OWNER_SECURITY_INFORMATION || !owner || group || dacl || sacl ||
        !descriptor) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!StatOf(handle, &st)) return GetLastError();
    auto* made = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor)));
    if (!made) return ERROR_NOT_ENOUGH_MEMORY;
    *made = Descriptor{};
    made->owner.user = st.st_uid;
    *owner = &made->owner;
    *descriptor = made;
    return ERROR_SUCCESS;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
    if (process != GetCurrentProcess() || !token) return Fail(EINVAL);
    *token = static_cast<core::KernelObject*>(new TokenObject);
    return Succeed();
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what, LPVOID buffer, DWORD size, DWORD* needed) {
    if (!token || (what != TokenUser && what != TokenOwner) || !needed) return Fail(EINVAL);
    // Either answer is a pointer to the user's identity, kept behind it.
    struct Block {
        union {
            TOKEN_USER user;
            TOKEN_OWNER owner;
        };
        Sid sid;
    };
    *needed = sizeof(Block);
    if (!buffer || size < sizeof(Block)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* block = new (buffer) Block{};
    block->sid.user = geteuid();
    if (what == TokenUser) {
        block->user = TOKEN_USER{{&block->sid, 0}};
    } else {
        block->owner = TOKEN_OWNER{&block->sid};
    }
    return Succeed();
}

BOOL EqualSid(PSID a, PSID b) {
    auto* x = static_cast<const Sid*>(a);
    auto* y = static_cast<const Sid*>(b);
    return x && y && x->mark == kSidMark && y->mark == kSidMark && x->user == y->user;
}

HLOCAL LocalFree(HLOCAL block) {
    std::free(block);
    return nullptr;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    if (!path) return Fail(EINVAL);
    if (attributes & ~(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE)) return Fail(EINVAL);
    struct stat st {};
    return lstat(path, &st) == 0 ? Succeed() : Fail();
}

BOOL GetVolumeInformationByHandleW(HANDLE file, LPWSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                                   DWORD* maxComponentLength, DWORD* fileSystemFlags, LPWSTR fileSystemName,
                                   DWORD fileSystemNameSize) {
    FileObject* f = FileOf(file);
    if (!f) return Fail(EBADF);
    struct statfs fs {};
    struct stat st {};
    if (fstatfs(f->fd, &fs) != 0 || fstat(f->fd, &st) != 0) return Fail();
    // Windows' names where Windows has the file system; Linux's otherwise.
    struct Known {
        unsigned long magic;
        const char* name;
    };
    static const Known kKnown[] = {
        {0x4d44, "FAT"},          {0x2011BAB0, "exFAT"},   {0x5346544e, "NTFS"},     {0x5346414f, "NTFS"},
        {0xEF53, "ext4"},         {0x01021994, "tmpfs"},   {0x58465342, "xfs"},      {0x9123683E, "btrfs"},
        {0x65735546, "fuse"},     {0x6969, "nfs"},         {0xFF534D42, "cifs"},     {0xFE534D42, "smb2"},
        {0x794c7630, "overlay"},  {0x9fa0, "proc"},
    };
    const char* name = "";
    for (const Known& known : kKnown) {
        if (static_cast<unsigned long>(fs.f_type) == known.magic) name = known.name;
    }
    const std::size_t length = std::strlen(name);
    if (fileSystemName) {
        if (fileSystemNameSize < length + 1) return Fail(ENAMETOOLONG);
        for (std::size_t i = 0; i <= length; ++i) fileSystemName[i] = static_cast<WCHAR>(name[i]);
    }
    if (volumeName && volumeNameSize) volumeName[0] = 0;
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    if (serialNumber) *serialNumber = static_cast<DWORD>(device ^ (device >> 32));
    if (maxComponentLength) *maxComponentLength = static_cast<DWORD>(fs.f_namelen);
    if (fileSystemFlags) *fileSystemFlags = 0;
    return Succeed();
}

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
    if (full.size() + 1 > size || !buffer) return static_cast<DWORD>(full.size() + 1);
    full.copy(buffer, full.size());
    buffer[full.size()] = '\0';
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
    if (!handles[fd]) handles[fd] = static_cast<core::KernelObject*>(new FileObject(fd));
    return handles[fd];
}

BOOL AttachConsole(DWORD) {
    // There are no consoles here: a program always has the terminal it was started with.
    return Fail(EINVAL);
}
