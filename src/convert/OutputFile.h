// The WAV file a conversion makes, from start to finish: the seam between the
// conversion and each platform's file system, written natively for each
// (OutputFile_posix.cpp, OutputFile_win32.cpp; OutputFile.cpp holds what both
// share).
//
// The engine never writes the output name itself: it writes a new file inside
// a hidden folder of this process's own beside it (".sonelle-1f2e3d4c"), which
// only its owner can enter. The file gets the output name only once it has
// been judged a finished WAV, durably. Every other ending removes it with its
// folder, so the output folder is left as it was; a folder that a dead run
// left is removed by the next run that writes there.
//
// On POSIX the output folder and the private folder are held as descriptors
// and every later step goes through them (openat, renameat, unlinkat); the
// engine reaches its file through the private folder's descriptor
// (/proc/self/fd), so a rename or a swap of a name cannot redirect it. On
// Windows the private folder is held by a handle that shares no delete, so
// that it can be neither renamed nor replaced while the conversion runs, and
// the engine is given its path (the long \\?\ form).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "WavFile.h"

// Whether Windows keeps `name` for a device (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9), in any letter case and with any extension: a file of that name
// cannot be made or opened there, and one made elsewhere cannot be copied to it.
bool IsReservedDeviceName(std::string_view name);
// The part of a name that decides that: what stands before the first dot,
// without the spaces at its end; its length.
std::size_t DeviceStem(std::string_view name);
#ifdef _WIN32
inline constexpr bool kDeviceNamesReserved = true;
#else
// Such names are ordinary files here: nothing that works is refused.
inline constexpr bool kDeviceNamesReserved = false;
#endif

// What stands at the output name, not following a link.
enum class OutputKind { None, File, Link, Folder, Other };

// A file on its disk, and when it was last written: a file replaced by
// another (whose number the disk may give again at once) or written to since
// is not the same.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::int64_t written = 0;  // ns on POSIX, 100 ns on Windows
    bool operator==(const FileIdentity&) const = default;
    // The same file, whatever was written to it since.
    bool SameFile(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};

// Why a step on the disk failed, in the terms the user is told.
enum class FileError { None, NoPermission, ReadOnlyDisk, DiskFull, Missing, Exists, InUse, NameTooLong, Other };

// How a conversion's result ended up.
enum class OutputOutcome {
    Saved,          // the output name holds the new WAV
    NoSound,        // the engine made no sound of the source
    DiskFull,       // the WAV was cut short: no space left
    WriteFailed,    // the WAV was cut short or its header disagrees with its data
    TooLong,        // more sound than a WAV file can describe
    TooLargeForDisk,  // more than the disk's file system holds in one file (FAT: 4 GB)
    Cancelled,      // the user cancelled before the WAV took the output name
    Changed,        // something else took the output name meanwhile
    ReplaceFailed,  // the finished WAV could not take the output name
    InUse,          // it could not yet: a file in the way is open in another program (Windows)
};

class OutputFile {
public:
    OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Looks at what stands at `outputPath` now (forgetting any earlier output);
    // false when the path does not fit.
    bool Inspect(const char* outputPath);
    OutputKind Kind() const { return kind_; }
    // A file that cannot be written (the read-only attribute, or no write
    // permission for anyone), which Windows does not replace.
    bool IsReadOnly() const { return readOnly_; }
    const char* Path() const { return path_.c_str(); }
    // The path the engine writes to, in the program's 8-bit file-name encoding.
    const char* TemporaryPath() const { return temporary_.c_str(); }

    // Whether `path` and the output name are one file, following links; two
    // names that differ only in letter case are one file unless the folder
    // lists both.
    bool IsSameFileAs(const char* path) const;

    // Removes what dead runs left in the output folder, then creates the
    // private folder and the file the engine writes, exclusively.
    FileError CreateTemporary();

    // A look at the hidden file while the engine writes it, `engineTime` (ms)
    // being how far the engine has gone through the source. True, with the
    // cause, once the WAV is certain to fail: it has outgrown the WAV format or
    // reached the disk's file system's limit, or the engine goes on while
    // nothing reaches the file and the disk has no room left for it.
    bool Watch(std::int64_t engineTime, OutputOutcome* failure);

    // Judges the hidden file: Saved when it is a finished WAV, flushed, ready
    // for Rename. `error` receives why a flush failed.
    OutputOutcome Check(FileError* error);
    // How much sound the WAV holds, once checked (ms).
    std::int64_t WrittenMilliseconds() const { return writtenMs_; }
    // Gives a checked WAV the output name (renamed, folder flushed); the step a
    // Retry repeats. An older file's group, permissions and attributes go to
    // the new one. On Windows a file in use (a scanner or a sync client holding
    // one for a moment) is waited for about a second before InUse is given; the
    // finished WAV is then kept for another try, or for Discard. `error`
    // receives why the rename failed.
    OutputOutcome Rename(FileError* error);

    // Removes the file the engine writes and its folder, if there are any.
    void Discard();

    // What the messages about the output tell: the output disk's file system
    // ("FAT", "ext4"), whether the file in use at the last InUse was the new
    // one, and whether the file at the output name is read-only now.
    const char* FileSystem() const { return fileSystem_.c_str(); }
    bool NewFileInUse() const { return newFileInUse_; }
    bool TargetIsReadOnly() const;

private:
    // What each platform holds open: the output folder, the private folder
    // and the file the engine writes (OutputFile_posix.cpp, OutputFile_win32.cpp).
    struct Native;

    // The platform's half of the steps above: the private folder and the
    // file, the file's size and content, a look at the room on the disk, and
    // the flush of a checked file.
    FileError MakeTemporary();
    FileError MakeWritten();
    bool SizeNow(std::uint64_t* size) const;
    bool HasRoom() const;
    WavFileInfo ReadWritten() const;
    OutputOutcome Flush(FileError* error);
    void Close();

    std::string path_;
    OutputKind kind_ = OutputKind::None;
    bool readOnly_ = false;
    bool newFileInUse_ = false;  // at the last InUse, the file in use was the new one
    FileIdentity identity_;
    FileIdentity temporaryIdentity_;
    std::string temporary_;
    std::string fileSystem_;
    std::uint64_t sizeLimit_ = UINT64_MAX;  // of one file on the output's disk
    std::uint64_t lastSize_ = 0;
    std::int64_t writtenMs_ = 0;
    std::int64_t grewAt_ = -1;  // the engine's time when the file last grew
    std::unique_ptr<Native> native_;
};

// The largest file a file system holds, by its name; UINT64_MAX where it is
// beyond any WAV's size.
std::uint64_t LargestFileOn(const char* fileSystem);

// What stands at `path`, not following a link, and its identity; `readOnly`
// (if given) receives whether it is a file that cannot be written.
OutputKind LookAt(const char* path, FileIdentity* identity, bool* readOnly = nullptr);
