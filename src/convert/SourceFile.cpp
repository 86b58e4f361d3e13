#include "SourceFile.h"

#include <utility>
#include <vector>

#include "PathLimits.h"

#ifdef _WIN32
#include "NativeFolders.h"
#endif

HANDLE OpenExisting(const char* path, DWORD access, DWORD flags) {
#ifdef _WIN32
    // The long form names files only: a device ("NUL", "\\.\COM1") keeps its own name.
    if (std::char_traits<char>::length(path) < MAX_PATH) {
        return CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    }
    return CreateFileW(LongPath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
#else
    return CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
#endif
}

std::string FullPath(const char* path) {
#ifdef _WIN32
    // GetFullPathNameA stops at MAX_PATH: the wide call, back in the 8-bit code page.
    const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (units <= 0) return path;
    std::vector<WCHAR> given(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, path, -1, given.data(), units);
    std::vector<WCHAR> full(32768);
    const DWORD length = GetFullPathNameW(given.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return path;
    const int bytes = WideCharToMultiByte(CP_ACP, 0, full.data(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return path;
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, full.data(), -1, text.data(), bytes, nullptr, nullptr);
    text.pop_back();  // the terminating zero
    return text;
#else
    char full[kPathCapacity];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? full : path;
#endif
}

namespace {

// A file has an end to read to. Windows calls a disk (FILE_TYPE_DISK) a file
// too but marks it as a device; here a block device is marked the same way.
bool IsAFile(const char* path) {
    // Querying only: opening a pipe for reading could wait for a writer.
    HANDLE query = OpenExisting(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
    if (query == INVALID_HANDLE_VALUE) return true;  // the engine will say what it makes of it
    const DWORD type = GetFileType(query);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(query, &info);
    CloseHandle(query);
    return type == FILE_TYPE_DISK && !(known && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        file_ = other.file_;
        size_ = other.size_;
        other.file_ = INVALID_HANDLE_VALUE;
    }
    return *this;
}

SourceKind SourceFile::Open(const char* path) {
    Close();
    path_ = path;
    if (!IsAFile(path)) return SourceKind::NotAFile;
    file_ = OpenExisting(path, GENERIC_READ, 0);
    LARGE_INTEGER size{};
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) {
        Close();
        return SourceKind::Unknown;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    return SourceKind::File;
}

void SourceFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

bool SourceFile::ReadToItsEnd() const {
    if (file_ == INVALID_HANDLE_VALUE) return true;
    // A file that grew (a recording still being written) was read as far as
    // it went when the engine got there; one that shrank, or whose disk is
    // gone (a stick pulled, a share disconnected), was not.
    LARGE_INTEGER now{};
    if (!GetFileSizeEx(file_, &now) || static_cast<std::uint64_t>(now.QuadPart) < size_) return false;
    if (size_ == 0) return true;
    LARGE_INTEGER last{};
    last.QuadPart = static_cast<LONGLONG>(size_ - 1);
    char byte = 0;
    DWORD read = 0;
    return SetFilePointerEx(file_, last, nullptr, FILE_BEGIN) && ReadFile(file_, &byte, 1, &read, nullptr) &&
           read == 1;
}
