// Reads what a WAV file's header says and checks it against the file itself.
// The engine writes the real sizes only when it is stopped, and a full disk or
// a write error leaves header and data disagreeing: only a file whose sizes
// agree with its length is a finished WAV.
#pragma once

#include <cstdint>
#include <functional>

enum class WavVerdict {
    Complete,      // RIFF/WAVE, 16-bit PCM stereo 44,100 Hz, sizes agree, at least one frame
    Unreadable,    // the file cannot be opened or read
    NotWav,        // no RIFF/WAVE header, or no format or data chunk (an empty file too)
    TooLong,       // longer than the format's 32-bit sizes can describe
    Inconsistent,  // a size in the header disagrees with the bytes present
    WrongFormat,   // another sample format than the one Sonelle writes
    NoSound,       // a consistent file without a single sample frame
};

struct WavFileInfo {
    WavVerdict verdict = WavVerdict::Unreadable;
    std::uint64_t fileBytes = 0;
    std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    std::uint64_t dataOffset = 0;  // where the samples begin
    std::uint64_t dataBytes = 0;   // as the header says
    std::uint64_t frames = 0;      // sample frames in the data chunk

    double Seconds() const { return rate ? static_cast<double>(frames) / rate : 0; }
};

// The largest file whose RIFF size (the file's length less 8 bytes) fits in 32 bits.
constexpr std::uint64_t kLargestWavFile = 0xFFFFFFFFull + 8;

// Reads a WAV of `fileBytes` through `readAt` (offset, buffer, bytes: true
// when all were read).
WavFileInfo ReadWav(std::uint64_t fileBytes,
                    const std::function<bool(std::uint64_t, void*, std::uint32_t)>& readAt);
// The same, of the file at `path`.
WavFileInfo ReadWavFile(const char* path);
