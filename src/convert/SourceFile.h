// The video a conversion reads. It is held open from the pick to the end of the
// conversion, so that what the engine read can be checked against what was
// there: the engine takes a read error, or a file cut short under it, for the
// end of the media, and the WAV would look finished.
#pragma once

#include <cstdint>
#include <string>

#include "afxwin.h"

// Opens that keep no other program from reading, writing or deleting.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens an existing `path` (8-bit text) as CreateFileA does, sharing all; on
// Windows through the wide calls' long form, so that a path past MAX_PATH is
// opened too.
HANDLE OpenExisting(const char* path, DWORD access, DWORD flags);
// `path` made full from the current folder, of any length the disks take.
std::string FullPath(const char* path);

enum class SourceKind {
    File,      // a file with an end: held open
    NotAFile,  // a device, a pipe or a socket: an endless or one-time stream
    Unknown,   // cannot be opened; the engine will say it cannot convert it
};

class SourceFile {
public:
    SourceFile() = default;
    SourceFile(SourceFile&& other) noexcept { *this = static_cast<SourceFile&&>(other); }
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() { Close(); }

    // Looks at what `path` is and, for a file, holds it open and notes its size.
    SourceKind Open(const char* path);
    void Close();

    // False when the file held open is now shorter than it was, or its last byte
    // can no longer be read: the engine cannot have read it to its end. True
    // when nothing is held (the engine's own verdict stands).
    bool ReadToItsEnd() const;

    const std::string& Path() const { return path_; }
    // The file held open, or INVALID_HANDLE_VALUE.
    HANDLE Handle() const { return file_; }

private:
    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::uint64_t size_ = 0;
};
