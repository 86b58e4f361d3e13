#include "OutputFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "Leftovers.h"
#include "PathParts.h"
#include "WavFile.h"

namespace {

// What a look at the disk writes to learn whether the engine could still
// write there: a block. Free-space figures cannot tell: on Linux the blocks
// kept back for the administrator, and those that ext4 keeps from everyone,
// are counted free or not whoever asks; a write by this process, which is the
// engine's, gets exactly the room the engine gets.
constexpr DWORD kRoomProbe = 4096;
// The engine working this far through the source (ms) while nothing reaches
// its file means its writes are failing: no stage of the chain holds back
// more than a fraction of a second of sound.
constexpr std::int64_t kLostSound = 5000;

// How much longer than its folder's the file's path is: a separator, the
// private folder's name (its prefix and 8 digits), a separator and the name.
constexpr std::size_t kTemporaryDepth = 1 + kPrivateNameLength + 1 + sizeof kTemporaryName - 1;

// How long a rename waits for a file that another program holds open (a virus
// scanner or a sync client looks at a new file for a moment), and its pace.
constexpr DWORD kInUseWait = 1000;
constexpr DWORD kInUsePause = 50;

// `folder` and `name` joined; false when they do not fit.
template <std::size_t N>
bool Join(char (&out)[N], const char* folder, const char* name) {
    const int length = std::snprintf(out, N, "%s%c%s", folder, kPathSeparator, name);
    return length > 0 && static_cast<std::size_t>(length) < N;
}

bool IdentityOfHandle(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

bool IdentityOf(const char* path, DWORD flags, FileIdentity* identity) {
    HANDLE file = CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = IdentityOfHandle(file, identity);
    CloseHandle(file);
    return known;
}

// Two names that only letter case tells apart (ASCII: the output's extension
// is the only part that can differ from the source's).
bool DifferOnlyInCase(const char* a, const char* b) {
    return std::strcmp(a, b) != 0 && SameIgnoringCase(a, b);
}

// Whether another program holds the file or folder at `path` open without
// letting it be deleted: Windows then renames nothing onto it or away from it.
bool HeldOpen(const char* path) {
    HANDLE probe = CreateFileA(path, DELETE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether the folder's listing holds both names, spelt exactly.
bool ListsBoth(const std::string& folder, std::string_view a, std::string_view b) {
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA((folder.empty() ? std::string("*") : folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool seenA = false, seenB = false;
    do {
        seenA = seenA || entry.cFileName == a;
        seenB = seenB || entry.cFileName == b;
    } while (!(seenA && seenB) && FindNextFileA(find, &entry));
    FindClose(find);
    return seenA && seenB;
}

// Whether the handle holds a folder (not a link) that this process's user
// owns: nobody else can have made it, nor put anything inside it.
bool IsOwnFolder(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // The process's user or the owner it gives new files: some systems (Wine)
    // give new folders the one and name the other as the token's owner.
    bool own = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char answer[256];
        DWORD needed = 0;
        if (GetTokenInformation(token, TokenUser, answer, sizeof answer, &needed)) {
            own = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(answer)->User.Sid);
        }
        if (!own && GetTokenInformation(token, TokenOwner, answer, sizeof answer, &needed)) {
            own = EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(answer)->Owner);
        }
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return own;
}

}  // namespace

std::size_t DeviceStem(std::string_view name) {
    std::size_t length = std::min(name.size(), name.find('.'));
    while (length > 0 && name[length - 1] == ' ') --length;
    return length;
}

bool IsReservedDeviceName(std::string_view name) {
    const std::string_view stem = name.substr(0, DeviceStem(name));
    for (const char* device : {"con", "prn", "aux", "nul"}) {
        if (SameIgnoringCase(stem, device)) return true;
    }
    for (const char* device : {"com", "lpt"}) {
        if (stem.size() == 4 && StartsWithIgnoringCase(stem, device) && stem[3] >= '1' && stem[3] <= '9') return true;
    }
    return false;
}

std::uint64_t LargestFileOn(const char* fileSystem) {
    // FAT12, FAT16 and FAT32 keep a file's size in 32 bits.
    return StartsWithIgnoringCase(fileSystem, "fat") ? 0xFFFFFFFFull : UINT64_MAX;
}

OutputKind LookAt(const char* path, FileIdentity* identity, DWORD* attributesOut) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributesOut) *attributesOut = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
    if (attributes == INVALID_FILE_ATTRIBUTES) return OutputKind::None;
    if (identity && !IdentityOf(path, FILE_FLAG_OPEN_REPARSE_POINT, identity)) *identity = FileIdentity{};
    // A link to a folder (a junction, a folder's symbolic link) is a folder to
    // Windows: no file can be renamed over it.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OutputKind::Folder;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return OutputKind::Link;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return OutputKind::Other;
    return OutputKind::File;
}

bool OutputFile::Inspect(const char* outputPath) {
    Close();
    temporary_[0] = private_[0] = '\0';
    if (std::strlen(outputPath) + 1 > sizeof path_) return false;
    std::snprintf(path_, sizeof path_, "%s", outputPath);
    identity_ = FileIdentity{};
    DWORD attributes = 0;
    kind_ = LookAt(path_, &identity_, &attributes);
    readOnly_ = kind_ == OutputKind::File && (attributes & FILE_ATTRIBUTE_READONLY);
    return true;
}

bool OutputFile::IsSameFileAs(const char* path) const {
    FileIdentity a, b;
    if (IdentityOf(path, 0, &a) && IdentityOf(path_, 0, &b) && a == b) return true;
    // A file system that ignores letter case (FAT and exFAT sticks, most shares)
    // may give "clip.wav" and "clip.WAV" different identities, FUSE numbering
    // each name it is asked about: only a listing that shows both tells two
    // files apart. (Both names are in one folder: they differ in case only.)
    return DifferOnlyInCase(path, path_) &&
           !ListsBoth(std::string(path_, FolderLength(path_)), NameOf(path), NameOf(path_));
}

DWORD OutputFile::OpenFolder() {
    const std::string folder(path_, FolderLength(path_));
    folder_ = CreateFileA(folder.empty() ? "." : folder.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder_ == INVALID_HANDLE_VALUE) return GetLastError();
    const DWORD length = GetFinalPathNameByHandleA(folder_, folderPath_, sizeof folderPath_,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Some network file systems cannot say: the folder's name as given serves.
    // So it does where the full name is longer (a link or a mapped drive on the
    // way) and would take the private folder's file to MAX_PATH characters or
    // more, which the 8-bit calls do not take unless Windows lets this program
    // (longPathAware, where long paths are enabled; Wine does not). The limits
    // on a folder's name keep the given one short enough.
    if (length == 0 || length >= sizeof folderPath_ || length + kTemporaryDepth >= MAX_PATH) {
        std::snprintf(folderPath_, sizeof folderPath_, "%s", folder.empty() ? "." : folder.c_str());
        const std::size_t end = std::strlen(folderPath_);
        if (end > 1 && IsPathSeparator(folderPath_[end - 1])) folderPath_[end - 1] = '\0';
    }
    return Join(target_, folderPath_, path_ + FolderLength(path_)) ? 0 : ERROR_FILENAME_EXCED_RANGE;
}

DWORD OutputFile::MakePrivateFolder() {
    PSECURITY_DESCRIPTOR ownerOnly = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1, &ownerOnly,
                                                              nullptr)) {
        return GetLastError();
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), ownerOnly, FALSE};
    std::random_device random;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 16 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%08x", kPrivatePrefix, static_cast<unsigned>(random()));
        if (!Join(private_, folderPath_, name)) {
            error = ERROR_FILENAME_EXCED_RANGE;
            break;
        }
        error = CreateDirectoryA(private_, &security) ? 0 : GetLastError();
    }
    LocalFree(ownerOnly);
    if (error) {
        private_[0] = '\0';
        return error;
    }
    // Windows shows names that begin with a dot: the folder is marked hidden as
    // well. (Not the file inside: the mark would go with it to the output name.)
    SetFileAttributesA(private_, FILE_ATTRIBUTE_HIDDEN);
    // Held while the conversion runs: it keeps other runs from taking the folder
    // for a dead one's. Opened without following a link, and only if it is the
    // user's own: another user who put a folder of theirs at this name between
    // the two calls could change what is inside.
    privateFolder_ = CreateFileA(private_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (privateFolder_ == INVALID_HANDLE_VALUE) return GetLastError();
    if (!IsOwnFolder(privateFolder_)) return ERROR_ACCESS_DENIED;
    char inside[kHandlePathCapacity];
    const DWORD length =
        GetFinalPathNameByHandleA(privateFolder_, inside, sizeof inside, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof inside || length + 1 + sizeof kTemporaryName > MAX_PATH) {
        std::snprintf(inside, sizeof inside, "%s", private_);
    }
    if (!Join(temporary_, inside, kTemporaryName) || !Join(mark_, inside, kMarkName)) return ERROR_FILENAME_EXCED_RANGE;
    // The mark proves to a later run that the folder is ours, and tells it
    // whether this run still lives.
    HANDLE mark = CreateFileA(mark_, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE) {
        mark_[0] = '\0';
        return GetLastError();
    }
    const std::string text = RunMark();
    DWORD written = 0;
    const bool marked = WriteFile(mark, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                        written == text.size();
    error = marked ? 0 : GetLastError();
    CloseHandle(mark);
    // A short write without an error is a full disk.
    return marked ? 0 : error ? error : ERROR_DISK_FULL;
}

DWORD OutputFile::CreateTemporary() {
    Close();
    DWORD error = OpenFolder();
    if (!error) {
        RemoveLeftovers(folderPath_);
        error = MakePrivateFolder();
    }
    if (!error) {
        HANDLE file = CreateFileA(temporary_, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
        } else {
            if (!IdentityOfHandle(file, &temporaryIdentity_)) error = GetLastError();
            CloseHandle(file);
        }
        if (error) temporary_[0] = '\0';
    }
    if (!error) {
        watched_ = CreateFileA(temporary_, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (watched_ == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    if (!error) {
        WCHAR name[MAX_PATH + 1] = {};
        fileSystem_[0] = '\0';
        if (GetVolumeInformationByHandleW(watched_, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) {
            std::size_t i = 0;
            for (; i + 1 < sizeof fileSystem_ && name[i]; ++i) {
                fileSystem_[i] = name[i] < 128 ? static_cast<char>(name[i]) : '?';
            }
            fileSystem_[i] = '\0';
        }
        sizeLimit_ = LargestFileOn(fileSystem_);
        lastSize_ = 0;
        grewAt_ = -1;
    }
    if (error) Discard();
    return error ? error : 0;
}

bool OutputFile::HasRoom() const {
    const std::string probe = std::string(temporary_, FolderLength(temporary_)) + kProbeName;
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE) {
        static const char kBlock[kRoomProbe] = {};
        DWORD written = 0;
        // Flushed too: some file systems (FUSE, shares) take a write and find out at the flush.
        if (!WriteFile(file, kBlock, sizeof kBlock, &written, nullptr) || !FlushFileBuffers(file)) {
            error = GetLastError();
        }
        CloseHandle(file);
        DeleteFileA(probe.c_str());
    }
    if (error == 0) return true;
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return false;
    // Some file systems name a full disk otherwise (FUSE FAT: "operation not
    // permitted"): their count of free space decides. Any other trouble here
    // is not the engine's.
    return !DiskHasNoRoom(probe.c_str());
}

bool OutputFile::Watch(std::int64_t engineTime, OutputOutcome* failure) {
    LARGE_INTEGER now{};
    if (watched_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(watched_, &now)) return false;
    const auto size = static_cast<std::uint64_t>(now.QuadPart);
    // The WAV format's limit is passed as soon as the file is longer: no later
    // header can describe it. The file system's stops the file exactly at it,
    // a size no finished WAV has (a header of even length and whole frames).
    if (size > kLargestWavFile) *failure = OutputOutcome::TooLong;
    else if (size >= sizeLimit_) *failure = OutputOutcome::TooLargeForDisk;
    else if (size != lastSize_ || grewAt_ < 0 || engineTime < grewAt_) {
        lastSize_ = size;
        grewAt_ = engineTime < 0 ? 0 : engineTime;
        return false;
    } else if (engineTime - grewAt_ >= kLostSound && !HasRoom()) {
        *failure = OutputOutcome::DiskFull;
    } else {
        return false;
    }
    return true;
}

OutputOutcome OutputFile::Check(DWORD* error) {
    *error = 0;
    StopWatching();
    const WavFileInfo wav = ReadWavFile(temporary_);
    writtenMs_ = wav.rate ? static_cast<std::int64_t>(wav.frames * 1000 / wav.rate) : 0;
    if (wav.verdict == WavVerdict::TooLong) return OutputOutcome::TooLong;
    if (wav.verdict != WavVerdict::Complete) {
        if (wav.fileBytes >= sizeLimit_) return OutputOutcome::TooLargeForDisk;
        // A source without sound leaves the file empty on any disk: that the
        // disk is nearly full says nothing unless not even a header fits.
        if (!HasRoom()) return OutputOutcome::DiskFull;
        const bool noSound = wav.verdict == WavVerdict::NotWav || wav.verdict == WavVerdict::NoSound ||
                             wav.verdict == WavVerdict::WrongFormat;
        return noSound ? OutputOutcome::NoSound : OutputOutcome::WriteFailed;
    }

    // Only the file that was made for the engine is ever given the output name.
    FileIdentity written;
    if (!IdentityOf(temporary_, FILE_FLAG_OPEN_REPARSE_POINT, &written) || written != temporaryIdentity_) {
        return OutputOutcome::WriteFailed;
    }
    HANDLE file = CreateFileA(temporary_, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    if (!flushed) *error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!flushed) return *error == ERROR_DISK_FULL ? OutputOutcome::DiskFull : OutputOutcome::WriteFailed;
    return OutputOutcome::Saved;
}

OutputOutcome OutputFile::Rename(DWORD* error) {
    *error = 0;
    newFileInUse_ = false;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (kind_ == OutputKind::None ? 0 : MOVEFILE_REPLACE_EXISTING);
    const DWORD started = GetTickCount();
    for (;;) {
        // The output name must still hold what the user agreed to replace, or
        // nothing if nothing stood there: another program may have used it meanwhile.
        FileIdentity now;
        if (LookAt(target_, &now) != kind_ || now != identity_) return OutputOutcome::Changed;
        // A file replaced keeps what it had (its group, permissions, attributes
        // and access lists) in the new one; a link is replaced by the file itself.
        // A file held open is not even tried: Wine's ReplaceFileA leaves a
        // backup copy beside a file it then cannot replace, one per attempt.
        const bool olderHeld = kind_ == OutputKind::File && HeldOpen(target_);
        const bool renamed =
            !olderHeld &&
            (kind_ == OutputKind::File
                 ? ReplaceFileA(target_, temporary_, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                 : MoveFileExA(temporary_, target_, flags));
        if (renamed) break;
        *error = olderHeld ? ERROR_SHARING_VIOLATION : GetLastError();
        // A rename that happened is a save, whatever was said after it.
        FileIdentity there;
        if (IdentityOf(target_, FILE_FLAG_OPEN_REPARSE_POINT, &there) && there == temporaryIdentity_) {
            *error = 0;
            break;
        }
        if (*error == ERROR_FILE_EXISTS || *error == ERROR_ALREADY_EXISTS) return OutputOutcome::Changed;
        // Windows says "access denied" for a file in use too: only a probe tells.
        const bool olderInUse = kind_ != OutputKind::None && HeldOpen(target_);
        newFileInUse_ = !olderInUse && HeldOpen(temporary_);
        if (!olderInUse && !newFileInUse_) return OutputOutcome::ReplaceFailed;
        if (GetTickCount() - started >= kInUseWait) return OutputOutcome::InUse;
        Sleep(kInUsePause);
    }
    // ReplaceFileA keeps the older file's permissions; a file moved in takes its folder's.
    if (kind_ != OutputKind::File) TakeFolderPermissions(target_);
    // MOVEFILE_WRITE_THROUGH does not wait for a rename within one volume on
    // Windows: the folder that holds the new name is flushed too, where the file
    // system lets a folder be opened for it.
    HANDLE folder = CreateFileA(folderPath_, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(folder);
        CloseHandle(folder);
    }
    temporary_[0] = '\0';
    Discard();
    return OutputOutcome::Saved;
}

void OutputFile::Discard() {
    // Windows deletes a file that a handle holds only once that is closed, and
    // the folder cannot go before it: the watching handle goes first.
    StopWatching();
    if (temporary_[0]) DeleteFileA(temporary_);
    temporary_[0] = '\0';
    if (mark_[0]) DeleteFileA(mark_);
    mark_[0] = '\0';
    // The folder's own handle keeps it from being deleted: closed first.
    if (privateFolder_ != INVALID_HANDLE_VALUE) CloseHandle(privateFolder_);
    privateFolder_ = INVALID_HANDLE_VALUE;
    if (private_[0]) RemoveDirectoryA(private_);
    private_[0] = '\0';
    Close();
}

void OutputFile::StopWatching() {
    if (watched_ != INVALID_HANDLE_VALUE) CloseHandle(watched_);
    watched_ = INVALID_HANDLE_VALUE;
}

void OutputFile::Close() {
    StopWatching();
    if (privateFolder_ != INVALID_HANDLE_VALUE) CloseHandle(privateFolder_);
    privateFolder_ = INVALID_HANDLE_VALUE;
    if (folder_ != INVALID_HANDLE_VALUE) CloseHandle(folder_);
    folder_ = INVALID_HANDLE_VALUE;
}

bool OutputFile::TargetIsReadOnly() const {
    const DWORD attributes = GetFileAttributesA(target_);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}
