#include "SourceFile.h"

#include <utility>


namespace {

// A file has an end to read to. Windows calls a disk (FILE_TYPE_DISK) a file
// too but marks it as a device; here a block device is marked the same way.
bool IsAFile(const char* path) {
    // Querying only: opening a pipe for reading could wait for a writer.
    HANDLE query = CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    file_ = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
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
