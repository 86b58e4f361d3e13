// What both platforms' output files share: the rules on names and sizes, and
// the judgement of the file the engine writes. The steps on the disk are each
// platform's own (OutputFile_posix.cpp, OutputFile_win32.cpp).
#include "OutputFile.h"

#include <algorithm>

#include "PathLimits.h"
#include "PathParts.h"

namespace {

// The engine working this far through the source (ms) while nothing reaches
// its file means its writes are failing: no stage of the chain holds back
// more than a fraction of a second of sound.
constexpr std::int64_t kLostSound = 5000;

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

bool OutputFile::Inspect(const char* outputPath) {
    Close();
    temporary_.clear();
    if (std::char_traits<char>::length(outputPath) + 1 > kPathCapacity) return false;
    path_ = outputPath;
    identity_ = FileIdentity{};
    kind_ = LookAt(outputPath, &identity_, &readOnly_);
    readOnly_ = readOnly_ && kind_ == OutputKind::File;
    return true;
}

FileError OutputFile::CreateTemporary() {
    Close();
    const FileError error = MakeTemporary();
    if (error != FileError::None) {
        Discard();
        return error;
    }
    sizeLimit_ = LargestFileOn(fileSystem_.c_str());
    lastSize_ = 0;
    grewAt_ = -1;
    return FileError::None;
}

bool OutputFile::Watch(std::int64_t engineTime, OutputOutcome* failure) {
    std::uint64_t size = 0;
    if (!SizeNow(&size)) return false;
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

OutputOutcome OutputFile::Check(FileError* error) {
    *error = FileError::None;
    const WavFileInfo wav = ReadWritten();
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
    return Flush(error);
}
