// The output file's life on Windows, in the wide calls on long paths (\\?\),
// so that paths past MAX_PATH work. The output folder and the private folder
// are held open without delete sharing while the conversion runs, so that
// neither can be renamed or replaced meanwhile; the private folder gets a
// security descriptor that lets its owner alone in, and the finished WAV the
// permissions its own folder gives (ReplaceFileW keeps an older file's).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <random>
#include <string>

#include "Leftovers.h"
#include "NativeFolders.h"
#include "OutputFile.h"
#include "PathParts.h"

struct OutputFile::Native {
    Handle folder;               // the output folder
    std::wstring folderPath;     // its long path, without a separator at the end
    std::wstring target;         // the output name in it
    Handle privateFolder;        // held without delete sharing: it says the folder is in use
    std::wstring privatePath;
    std::wstring written;        // the file the engine writes
    std::wstring mark;           // the proof that the folder is ours
    Handle watched;              // held open while the engine writes, to watch the file grow
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a rename waits for a file that another program holds open (a virus
// scanner or a sync client looks at a new file for a moment), and its pace.
constexpr DWORD kInUseWait = 1000;
constexpr DWORD kInUsePause = 50;

// The older file's name while ReplaceFileW swaps it with the new one: not one
// a later run removes, should this run die meanwhile.
constexpr char kOlderName[] = "older file";

// Whether nothing at all stands at `path`.
bool IsMissing(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

FileError ErrorOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS: return FileError::None;
        case ERROR_ACCESS_DENIED: return FileError::NoPermission;
        case ERROR_WRITE_PROTECT: return FileError::ReadOnlyDisk;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return FileError::DiskFull;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return FileError::Missing;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return FileError::Exists;
        case ERROR_SHARING_VIOLATION: return FileError::InUse;
        case ERROR_FILENAME_EXCED_RANGE: return FileError::NameTooLong;
        default: return FileError::Other;
    }
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

// A long path as the program's 8-bit calls and the engine take it; false
// where the code page cannot hold it.
bool Narrow(const std::wstring& wide, std::string& text) {
    BOOL lost = FALSE;
    const bool utf8 = GetACP() == CP_UTF8;
    const int size = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, utf8 ? nullptr : &lost);
    text.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), bytes, nullptr, utf8 ? nullptr : &lost);
    return bytes > 0 && !lost;
}

// A folder's long path without the separator at its end, but for a drive's
// root ("\\?\C:\"), which names the volume itself without it.
std::wstring FolderPath(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') path.pop_back();
    return path;
}

// `name` in the folder at `folder` (as FolderPath gives it).
std::wstring Inside(const std::wstring& folder, std::string_view name) {
    return (folder.back() == L'\\' ? folder : folder + L"\\") + Wide(name);
}

bool IdentityOfHandle(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity->written = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                                  info.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool IdentityOf(const std::wstring& path, DWORD flags, FileIdentity* identity) {
    Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
    return file.valid() && IdentityOfHandle(file.get(), identity);
}

OutputKind KindOf(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return OutputKind::None;
    // A link to a folder (a junction, a folder's symbolic link) is a folder to
    // Windows: no file can be renamed over it.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OutputKind::Folder;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return OutputKind::Link;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return OutputKind::Other;
    return OutputKind::File;
}

OutputKind LookAtLong(const std::wstring& path, FileIdentity* identity, bool* readOnly) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (readOnly) *readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (attributes != INVALID_FILE_ATTRIBUTES && identity &&
        !IdentityOf(path, FILE_FLAG_OPEN_REPARSE_POINT, identity)) {
        *identity = FileIdentity{};
    }
    return KindOf(attributes);
}

// Whether another program holds the file or folder at `path` open without
// letting it be deleted: Windows then renames nothing onto it or away from it.
bool HeldOpen(const std::wstring& path) {
    Handle probe(CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !probe.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether the folder's listing holds both names, spelt exactly.
bool ListsBoth(const std::wstring& folder, const std::wstring& a, const std::wstring& b) {
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW(Inside(folder, "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool seenA = false, seenB = false;
    do {
        seenA = seenA || entry.cFileName == a;
        seenB = seenB || entry.cFileName == b;
    } while (!(seenA && seenB) && FindNextFileW(find, &entry));
    FindClose(find);
    return seenA && seenB;
}

// Writes all of `text` to a new file; 0 or the error (a short write without
// one is a full disk).
DWORD WriteNew(const std::wstring& path, const std::string& text) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return GetLastError();
    DWORD written = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return GetLastError();
    return written == text.size() ? 0 : ERROR_DISK_FULL;
}

// A file moved within a volume keeps its security descriptor, and with it the
// owner-only access the private folder gave it: an empty, unprotected access
// list makes Windows give it what its new folder passes on to new files.
void TakeFolderPermissions(const std::wstring& path) {
    LPWSTR name = const_cast<LPWSTR>(path.c_str());
    PACL before = nullptr;
    PSECURITY_DESCRIPTOR kept = nullptr;
    if (GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &before, nullptr,
                              &kept) != ERROR_SUCCESS) {
        return;  // a file system without access lists (FAT)
    }
    ACL empty{};
    if (InitializeAcl(&empty, sizeof empty, ACL_REVISION) &&
        SetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &empty, nullptr) == ERROR_SUCCESS) {
        // A folder that passes nothing on would leave the file open to no one:
        // it keeps what it had then.
        PACL after = nullptr;
        PSECURITY_DESCRIPTOR now = nullptr;
        if (GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &after, nullptr,
                                  &now) == ERROR_SUCCESS &&
            after && after->AceCount == 0) {
            SetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, before, nullptr);
        }
        LocalFree(now);
    }
    LocalFree(kept);
}

// The folder's final long path (through links and mapped drives), or the one
// given where the file system cannot say (some network file systems).
std::wstring FinalPath(HANDLE folder, const std::wstring& given) {
    std::wstring path(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    path.resize(length > 0 && length < path.size() ? length : 0);
    return FolderPath(path.empty() ? given : LongPath(path));
}


}  // namespace

std::wstring LongPath(std::wstring path) {
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

std::wstring LongPath(std::string_view path) {
    const std::wstring given = Wide(path.empty() ? "." : path);
    // \\?\ names are taken as they stand: the full path is made first.
    std::wstring full(32768, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length > 0 && length < full.size() ? length : 0);
    return LongPath(full.empty() ? given : full);
}

OutputFile::OutputFile() : native_(std::make_unique<Native>()) {}
OutputFile::~OutputFile() { Close(); }

OutputKind LookAt(const char* path, FileIdentity* identity, bool* readOnly) {
    return LookAtLong(LongPath(path), identity, readOnly);
}

bool OutputFile::IsSameFileAs(const char* path) const {
    FileIdentity a, b;
    if (IdentityOf(LongPath(path), 0, &a) && IdentityOf(LongPath(path_), 0, &b) && a.SameFile(b)) return true;
    // A file system that ignores letter case (FAT and exFAT sticks, most shares)
    // may give "clip.wav" and "clip.WAV" different identities: only a listing
    // that shows both tells two files apart. (Both names are in one folder:
    // they differ in case only.)
    const std::string_view mine = path_, other = path;
    if (mine == other || !SameIgnoringCase(mine, other)) return false;
    return !ListsBoth(FolderPath(LongPath(mine.substr(0, FolderLength(mine)))), Wide(NameOf(other)),
                      Wide(NameOf(mine)));
}

FileError OutputFile::MakeTemporary() {
    Native& n = *native_;
    const std::string folder = path_.substr(0, FolderLength(path_));
    const std::wstring given = FolderPath(LongPath(folder));
    n.folder.Reset(CreateFileW(given.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!n.folder.valid()) return ErrorOf(GetLastError());
    n.folderPath = FinalPath(n.folder.get(), given);
    n.target = Inside(n.folderPath, NameOf(path_));
    RemoveLeftovers(n.folderPath);
    // Only its owner may enter the private folder; its name is new.
    PSECURITY_DESCRIPTOR ownerOnly = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1, &ownerOnly,
                                                              nullptr)) {
        return ErrorOf(GetLastError());
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), ownerOnly, FALSE};
    std::random_device random;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 16 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%08x", kPrivatePrefix, static_cast<unsigned>(random()));
        n.privatePath = Inside(n.folderPath, name);
        error = CreateDirectoryW(n.privatePath.c_str(), &security) ? 0 : GetLastError();
    }
    LocalFree(ownerOnly);
    if (error) {
        n.privatePath.clear();
        return ErrorOf(error);
    }
    // Windows shows names that begin with a dot: the folder is marked hidden as
    // well. (Not the file inside: the mark would go with it to the output name.)
    SetFileAttributesW(n.privatePath.c_str(), FILE_ATTRIBUTE_HIDDEN);
    // Held while the conversion runs: it keeps other runs from taking the folder
    // for a dead one's. Opened without following a link, and only if it is the
    // user's own: another user who put a folder of theirs at this name between
    // the two calls could change what is inside.
    n.privateFolder.Reset(CreateFileW(n.privatePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!n.privateFolder.valid()) return ErrorOf(GetLastError());
    if (!IsOwnFolder(n.privateFolder.get())) {
        n.privateFolder.Reset();
        n.privatePath.clear();  // not the folder made: nothing in it is removed
        return FileError::NoPermission;
    }
    // The mark proves to a later run that the folder is ours, and tells it
    // whether this run still lives.
    n.mark = Inside(n.privatePath, kMarkName);
    if (const DWORD failed = WriteNew(n.mark, RunMark())) {
        if (failed == ERROR_FILE_EXISTS) n.mark.clear();
        return ErrorOf(failed);
    }
    return MakeWritten();
}

FileError OutputFile::MakeWritten() {
    Native& n = *native_;
    n.written = Inside(n.privatePath, kTemporaryName);
    {
        Handle file(CreateFileW(n.written.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.valid() || !IdentityOfHandle(file.get(), &temporaryIdentity_)) {
            const DWORD error = GetLastError();
            if (!file.valid()) n.written.clear();
            return ErrorOf(error);
        }
    }
    n.watched.Reset(CreateFileW(n.written.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!n.watched.valid()) return ErrorOf(GetLastError());
    // The engine takes the program's 8-bit names: the given folder's where the
    // code page cannot hold the final one.
    if (!Narrow(n.written, temporary_)) {
        const std::wstring name = n.privatePath.substr(n.privatePath.rfind(L'\\'));
        std::string inside;
        Narrow(name + L"\\" + Wide(kTemporaryName), inside);
        temporary_ = path_.substr(0, FolderLength(path_)) + inside.substr(1);
    }
    WCHAR name[MAX_PATH + 1] = {};
    fileSystem_.clear();
    if (GetVolumeInformationByHandleW(n.watched.get(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) {
        for (std::size_t i = 0; i < 15 && name[i]; ++i) fileSystem_ += name[i] < 128 ? static_cast<char>(name[i]) : '?';
    }
    return FileError::None;
}

bool OutputFile::SizeNow(std::uint64_t* size) const {
    LARGE_INTEGER now{};
    if (!native_->watched.valid() || !GetFileSizeEx(native_->watched.get(), &now)) return false;
    *size = static_cast<std::uint64_t>(now.QuadPart);
    return true;
}

bool OutputFile::HasRoom() const {
    // What a look at the disk writes to learn whether the engine could still
    // write there: a block, as the engine would.
    const std::wstring probe = Inside(native_->privatePath, kProbeName);
    DWORD error = 0;
    {
        Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!file.valid()) error = GetLastError();
        static const char kBlock[4096] = {};
        DWORD written = 0;
        // Flushed too: some file systems (shares) take a write and find out at the flush.
        if (file.valid() && (!WriteFile(file.get(), kBlock, sizeof kBlock, &written, nullptr) ||
                             !FlushFileBuffers(file.get()))) {
            error = GetLastError();
        }
    }
    DeleteFileW(probe.c_str());
    if (error == 0) return true;
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return false;
    // Some file systems name a full disk otherwise: their count of free space decides.
    ULARGE_INTEGER available{};
    return !(GetDiskFreeSpaceExW((native_->privatePath + L"\\").c_str(), &available, nullptr, nullptr) &&
             available.QuadPart < 4096);
}

WavFileInfo OutputFile::ReadWritten() const {
    HANDLE file = native_->watched.get();
    LARGE_INTEGER size{};
    if (!native_->watched.valid() || !GetFileSizeEx(file, &size)) return WavFileInfo{};
    return ReadWav(static_cast<std::uint64_t>(size.QuadPart), [file](std::uint64_t offset, void* buffer, std::uint32_t bytes) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD read = 0;
        return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, buffer, bytes, &read, nullptr) &&
               read == bytes;
    });
}

OutputOutcome OutputFile::Flush(FileError* error) {
    // Windows renames no file that a handle holds without delete sharing, and
    // deletes one only once all are closed: the watching handle goes now.
    native_->watched.Reset();
    FileIdentity written;
    if (!IdentityOf(native_->written, FILE_FLAG_OPEN_REPARSE_POINT, &written) || !written.SameFile(temporaryIdentity_)) {
        return OutputOutcome::WriteFailed;
    }
    Handle file(CreateFileW(native_->written.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.valid() && FlushFileBuffers(file.get())) return OutputOutcome::Saved;
    *error = ErrorOf(GetLastError());
    return *error == FileError::DiskFull ? OutputOutcome::DiskFull : OutputOutcome::WriteFailed;
}

OutputOutcome OutputFile::Rename(FileError* error) {
    Native& n = *native_;
    *error = FileError::None;
    newFileInUse_ = false;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (kind_ == OutputKind::None ? 0 : MOVEFILE_REPLACE_EXISTING);
    const DWORD started = GetTickCount();
    for (;;) {
        // The output name must still hold what the user agreed to replace, or
        // nothing if nothing stood there: another program may have used it meanwhile.
        FileIdentity now;
        if (LookAtLong(n.target, &now, nullptr) != kind_ || now != identity_) return OutputOutcome::Changed;
        // A file replaced keeps what it had (its permissions, attributes and
        // access lists) in the new one; a link is replaced by the file itself.
        // A file held open is not even tried: Wine's ReplaceFileW leaves a
        // backup copy beside a file it then cannot replace, one per attempt.
        // The older file is kept in the private folder while the two are
        // swapped, so that it is found whatever the swap reports.
        const bool olderHeld = kind_ == OutputKind::File && HeldOpen(n.target);
        const std::wstring older = Inside(n.privatePath, kOlderName);
        const bool renamed = !olderHeld && (kind_ == OutputKind::File
                                                ? ReplaceFileW(n.target.c_str(), n.written.c_str(), older.c_str(),
                                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                                : MoveFileExW(n.written.c_str(), n.target.c_str(), flags));
        if (renamed) {
            DeleteFileW(older.c_str());  // what the user agreed to replace
            break;
        }
        const DWORD failed = olderHeld ? ERROR_SHARING_VIOLATION : GetLastError();
        // A swap that stopped half-way (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        // leaves nothing at the name, the older file at the backup name and the
        // new one at its own: the older one goes back. Without the older file
        // anywhere, the new WAV takes the name instead.
        // Where the older file still stands, what is left at the backup name is
        // a copy the swap made: removed, so that the private folder can go.
        FileIdentity standing;
        if (kind_ == OutputKind::File && !olderHeld && LookAtLong(n.target, &standing, nullptr) == kind_ &&
            standing == identity_) {
            DeleteFileW(older.c_str());
        }
        if (kind_ == OutputKind::File && !olderHeld && IsMissing(n.target)) {
            if (!IsMissing(older)) {
                MoveFileExW(older.c_str(), n.target.c_str(), MOVEFILE_WRITE_THROUGH);
            } else if (MoveFileExW(n.written.c_str(), n.target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                TakeFolderPermissions(n.target);
                break;
            }
        }
        // A rename that happened is a save, whatever was said after it.
        FileIdentity there;
        if (IdentityOf(n.target, FILE_FLAG_OPEN_REPARSE_POINT, &there) && there.SameFile(temporaryIdentity_)) break;
        *error = ErrorOf(failed);
        if (*error == FileError::Exists) return OutputOutcome::Changed;
        // Windows says "access denied" for a file in use too: only a probe tells.
        const bool olderInUse = kind_ != OutputKind::None && HeldOpen(n.target);
        newFileInUse_ = !olderInUse && HeldOpen(n.written);
        if (!olderInUse && !newFileInUse_) return OutputOutcome::ReplaceFailed;
        if (GetTickCount() - started >= kInUseWait) return OutputOutcome::InUse;
        Sleep(kInUsePause);
    }
    *error = FileError::None;
    // ReplaceFileW keeps the older file's permissions; a file moved in takes its folder's.
    if (kind_ != OutputKind::File) TakeFolderPermissions(n.target);
    // MOVEFILE_WRITE_THROUGH does not wait for a rename within one volume: the
    // folder that holds the new name is flushed too, where the file system
    // lets a folder be opened for it.
    Handle folder(CreateFileW(n.folderPath.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.valid()) FlushFileBuffers(folder.get());
    n.written.clear();
    Discard();
    return OutputOutcome::Saved;
}

void OutputFile::Discard() {
    Native& n = *native_;
    // Windows deletes a file that a handle holds only once that is closed, and
    // the folder cannot go before it: the watching handle goes first.
    n.watched.Reset();
    if (!n.written.empty()) DeleteFileW(n.written.c_str());
    n.written.clear();
    if (!n.mark.empty()) DeleteFileW(n.mark.c_str());
    n.mark.clear();
    // The folder's own handle keeps it from being deleted: closed first.
    n.privateFolder.Reset();
    if (!n.privatePath.empty()) RemoveDirectoryW(n.privatePath.c_str());
    n.privatePath.clear();
    temporary_.clear();
    Close();
}

bool OutputFile::TargetIsReadOnly() const {
    const DWORD attributes = native_->target.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(native_->target.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

void OutputFile::Close() {
    Native& n = *native_;
    n.watched.Reset();
    n.privateFolder.Reset();
    n.folder.Reset();
    n.target.clear();
}
