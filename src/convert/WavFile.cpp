/*
 * Walks a RIFF file's chunks through a read callback and settles on one verdict. ReadWavFile opens
 * the path and wraps seek and read in that callback; ReadWav notes the length and hands both to
 * Examine, which fills the WavFileInfo as it goes. Fields found before a failed check stay filled
 * in, so the verdict must be looked at before they are relied on.
 */
#include "WavFile.h"

#include <cstring>

#include "afxwin.h"

namespace {

// Builds the value from the last byte down, as RIFF stores the lowest byte first: 44 AC 00 00
// (hex) gives 0xAC44, or 44100. `bytes` may be at most 4, or the high bytes are shifted out.
std::uint32_t Le(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

using ReadAt = std::function<bool(std::uint64_t, void*, std::uint32_t)>;

WavVerdict Examine(const ReadAt& readAt, WavFileInfo& info) {
    unsigned char riff[12];
    if (info.fileBytes < 12 || !readAt(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return WavVerdict::NotWav;
    }
    if (info.fileBytes > kLargestWavFile) return WavVerdict::TooLong;
    if (Le(riff + 4, 4) != info.fileBytes - 8) return WavVerdict::Inconsistent;

    bool haveFormat = false, haveData = false;
    std::uint64_t at = 12;
    // Goes on after both chunks are found, so that the sizes of later chunks are checked too. Each
    // pass moves at least 8 bytes on, so even empty chunks cannot stall it.
    while (at < info.fileBytes) {
        unsigned char chunk[8];
        if (at + 8 > info.fileBytes || !readAt(at, chunk, sizeof chunk)) return WavVerdict::Inconsistent;
        const std::uint64_t bytes = Le(chunk + 4, 4);
        // Summed in 64 bits, so a size near 4 GB cannot wrap round. A 5-byte chunk at 12 puts the
        // next at 26.
        const std::uint64_t next = at + 8 + bytes + (bytes & 1);  // chunks are padded to even sizes
        if (next > info.fileBytes) return WavVerdict::Inconsistent;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            unsigned char format[16];
            if (bytes < sizeof format || !readAt(at + 8, format, sizeof format)) return WavVerdict::NotWav;
            info.format = static_cast<std::uint16_t>(Le(format, 2));
            info.channels = static_cast<std::uint16_t>(Le(format + 2, 2));
            info.rate = Le(format + 4, 4);
            info.blockAlign = static_cast<std::uint16_t>(Le(format + 12, 2));
            info.bits = static_cast<std::uint16_t>(Le(format + 14, 2));
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            info.dataOffset = at + 8;
            info.dataBytes = bytes;
            haveData = true;
        }
        at = next;
    }
    if (!haveFormat || !haveData) return WavVerdict::NotWav;
    // With a zero blockAlign the frames stay 0 and the format check below refuses the file.
    if (info.blockAlign) info.frames = info.dataBytes / info.blockAlign;
    if (info.format != 1 || info.channels != 2 || info.rate != 44100 || info.bits != 16 || info.blockAlign != 4) {
        return WavVerdict::WrongFormat;
    }
    return info.frames ? WavVerdict::Complete : WavVerdict::NoSound;
}

}  // namespace

WavFileInfo ReadWav(std::uint64_t fileBytes, const ReadAt& readAt) {
    WavFileInfo info;
    info.fileBytes = fileBytes;
    info.verdict = Examine(readAt, info);
    return info;
}

WavFileInfo ReadWavFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return WavFileInfo{};
    LARGE_INTEGER size{};
    const WavFileInfo info =
        GetFileSizeEx(file, &size)
            ? ReadWav(static_cast<std::uint64_t>(size.QuadPart),
                      [file](std::uint64_t offset, void* buffer, std::uint32_t bytes) {
                          LARGE_INTEGER at{};
                          at.QuadPart = static_cast<LONGLONG>(offset);
                          DWORD read = 0;
                          // A read cut short by the file's end counts as failed.
                          return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                                 ReadFile(file, buffer, bytes, &read, nullptr) && read == bytes;
                      })
            : WavFileInfo{};
    CloseHandle(file);
    return info;
}
