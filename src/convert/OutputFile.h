// The WAV file a conversion makes, from start to finish. The engine never
// writes the output name itself: it writes a new hidden file beside it, which
// gets the output name only once it has been judged a finished WAV, durably.
// Every other ending removes that file, so the folder is left as it was.
#pragma once

#include <cstdint>
#include <string>

#include "afxwin.h"

constexpr std::size_t kOutputPathCapacity = 300;

// Whether a character ends a folder in a path: Windows takes '\\' and '/'.
constexpr bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// For a source the engine cannot turn into sound.
inline constexpr char kConvertError[] = "There is an Error in Attempting to Convert this File to WAV";

// What stands at the output name, not following a link.
enum class OutputKind { None, File, Link, Folder, Other };

struct FileIdentity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// How a conversion's result ended up.
enum class OutputOutcome {
    Saved,          // the output name holds the new WAV
    NoSound,        // the engine made no sound of the source
    DiskFull,       // the WAV was cut short: no space left
    WriteFailed,    // the WAV was cut short or its header disagrees with its data
    TooLong,        // more sound than a WAV file can describe
    Changed,        // something else took the output name meanwhile
    ReplaceFailed,  // the finished WAV could not take the output name
};

class OutputFile {
public:
    // Looks at what stands at `outputPath` now; false when the path does not fit.
    bool Inspect(const char* outputPath);
    OutputKind Kind() const { return kind_; }
    const char* Path() const { return path_; }
    const char* TemporaryPath() const { return temporary_; }

    // Whether `path` and the output name are one file, following links.
    bool IsSameFileAs(const char* path) const;

    // Creates the hidden file beside the output, exclusively; 0 or the Win32 error.
    DWORD CreateTemporary();

    // Judges the hidden file and, when it is a finished WAV, gives it the output
    // name (flushed, renamed, folder flushed). `error` receives a Win32 error
    // code when the rename fails.
    OutputOutcome Finish(DWORD* error);

    // Removes the hidden file, if there is one.
    void Discard();

    // The texts the user sees about the output.
    std::string IsTheSourceMessage() const;
    std::string ReplaceQuestion() const;         // kind File or Link
    std::string CannotReplaceMessage() const;    // kind Folder or Other
    std::string CreateFailedMessage(DWORD error) const;
    std::string OutcomeMessage(OutputOutcome outcome, DWORD error) const;  // any but Saved

private:
    char path_[kOutputPathCapacity] = {};
    char temporary_[kOutputPathCapacity + 32] = {};
    OutputKind kind_ = OutputKind::None;
    FileIdentity identity_;
};

// What stands at `path`, not following a link, and its identity.
OutputKind LookAt(const char* path, FileIdentity* identity);
