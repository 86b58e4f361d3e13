#include "OutputFile.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "WavFile.h"

namespace {

// Less free space than this after a cut WAV means the disk filled up.
constexpr std::uint64_t kNearlyFull = 1 << 20;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::size_t FolderLength(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i]; ++i) {
        if (IsPathSeparator(path[i])) length = i + 1;
    }
    return length;
}

const char* NameOf(const char* path) { return path + FolderLength(path); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool IdentityOf(const char* path, DWORD flags, FileIdentity* identity) {
    HANDLE file = CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (known) {
        identity->volume = info.dwVolumeSerialNumber;
        identity->index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    }
    return known;
}

}  // namespace

OutputKind LookAt(const char* path, FileIdentity* identity) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return OutputKind::None;
    if (identity && !IdentityOf(path, FILE_FLAG_OPEN_REPARSE_POINT, identity)) *identity = FileIdentity{};
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return OutputKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OutputKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return OutputKind::Other;
    return OutputKind::File;
}

bool OutputFile::Inspect(const char* outputPath) {
    if (std::strlen(outputPath) + 1 > sizeof path_) return false;
    std::snprintf(path_, sizeof path_, "%s", outputPath);
    temporary_[0] = '\0';
    identity_ = FileIdentity{};
    kind_ = LookAt(path_, &identity_);
    return true;
}

bool OutputFile::IsSameFileAs(const char* path) const {
    FileIdentity a, b;
    return IdentityOf(path, 0, &a) && IdentityOf(path_, 0, &b) && a == b;
}

DWORD OutputFile::CreateTemporary() {
    // ".clip.WAV.1f2e3d4c.part": hidden, plainly unfinished, and never an existing
    // file, since it is created exclusively (a name already taken is tried again).
    std::random_device random;
    const int folder = static_cast<int>(FolderLength(path_));
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 16 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS); ++attempt) {
        std::snprintf(temporary_, sizeof temporary_, "%.*s.%s.%08x.part", folder, path_, NameOf(path_),
                      static_cast<unsigned>(random()));
        HANDLE file = CreateFileA(temporary_, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 0;
        }
        error = GetLastError();
    }
    temporary_[0] = '\0';
    return error ? error : ERROR_GEN_FAILURE;
}

OutputOutcome OutputFile::Finish(DWORD* error) {
    *error = 0;
    const WavFileInfo wav = ReadWavFile(temporary_);
    if (wav.verdict == WavVerdict::TooLong) return OutputOutcome::TooLong;
    if (wav.verdict != WavVerdict::Complete) {
        std::string folder(path_, FolderLength(path_));
        ULARGE_INTEGER free{};
        if (GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr) && free.QuadPart < kNearlyFull) {
            return OutputOutcome::DiskFull;
        }
        const bool noSound = wav.verdict == WavVerdict::NotWav || wav.verdict == WavVerdict::NoSound ||
                             wav.verdict == WavVerdict::WrongFormat;
        return noSound ? OutputOutcome::NoSound : OutputOutcome::WriteFailed;
    }

    HANDLE file = CreateFileA(temporary_, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    if (!flushed) *error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!flushed) return *error == ERROR_DISK_FULL ? OutputOutcome::DiskFull : OutputOutcome::WriteFailed;

    // The output name must still hold what the user agreed to replace, or
    // nothing if nothing stood there: another program may have used it meanwhile.
    FileIdentity now;
    if (LookAt(path_, &now) != kind_ || now != identity_) return OutputOutcome::Changed;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (kind_ == OutputKind::None ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (!MoveFileExA(temporary_, path_, flags)) {
        *error = GetLastError();
        return *error == ERROR_FILE_EXISTS || *error == ERROR_ALREADY_EXISTS ? OutputOutcome::Changed
                                                                               : OutputOutcome::ReplaceFailed;
    }
    temporary_[0] = '\0';
    return OutputOutcome::Saved;
}

void OutputFile::Discard() {
    if (temporary_[0]) DeleteFileA(temporary_);
    temporary_[0] = '\0';
}

std::string OutputFile::IsTheSourceMessage() const {
    return "The sound track cannot be saved as " + Quoted(path_) +
           ": that is the chosen file itself.\n\nRename the file and try again.";
}

std::string OutputFile::ReplaceQuestion() const {
    if (kind_ == OutputKind::Link) {
        return Quoted(NameOf(path_)) +
               " already exists as a link.\n\nDo you want to replace the link? The file it points to is left as it is.";
    }
    return Quoted(NameOf(path_)) + " already exists.\n\nDo you want to replace it?";
}

std::string OutputFile::CannotReplaceMessage() const {
    const char* what = kind_ == OutputKind::Folder ? " is a folder" : " is not a file (it is a pipe or a device)";
    return Quoted(NameOf(path_)) + what +
           ", so the sound track cannot be saved under that name.\n\nRename or move it and try again.";
}

std::string OutputFile::CreateFailedMessage(DWORD error) const {
    const std::string folder(path_, FolderLength(path_));
    const char* cause;
    switch (error) {
        case ERROR_ACCESS_DENIED: cause = "there is no permission to write in it"; break;
        case ERROR_WRITE_PROTECT: cause = "it is on a read-only disk"; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: cause = "there is no space left on the disk"; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: cause = "it does not exist any more"; break;
        default: cause = "a new file cannot be created in it"; break;
    }
    return "The sound track cannot be saved in the folder " + Quoted(folder.empty() ? "." : folder) + ": " + cause +
           ".";
}

std::string OutputFile::OutcomeMessage(OutputOutcome outcome, DWORD error) const {
    const std::string path = Quoted(path_);
    switch (outcome) {
        case OutputOutcome::Saved:
        case OutputOutcome::NoSound: return kConvertError;
        case OutputOutcome::DiskFull:
            return "The sound track could not be written completely to " + path +
                   ": there is no space left on the disk.\n\nNo file was changed.";
        case OutputOutcome::WriteFailed:
            return "The sound track could not be written completely to " + path + ".\n\nNo file was changed.";
        case OutputOutcome::TooLong:
            return "The sound track is too long for a WAV file: a WAV file holds at most about 6 hours 45 minutes "
                   "of 16-bit stereo sound at 44,100 Hz.\n\nNo file was changed.";
        case OutputOutcome::Changed:
            return "The sound track could not be saved as " + path +
                   ": another program created or changed that file meanwhile.\n\nThat file was left as it is.";
        case OutputOutcome::ReplaceFailed:
            return "The sound track could not be saved as " + path + ": " +
                   (error == ERROR_ACCESS_DENIED ? "there is no permission to replace it" : "it could not be replaced") +
                   ".\n\nNo file was changed.";
    }
    return kConvertError;
}
