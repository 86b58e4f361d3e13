// The length of a video's sound as the video itself states it, read by the
// program's own small reader of the containers people use, and how far that
// statement can be trusted. The engine's own idea of a length is no help here:
// it ignores an MP3's frame count, guesses MPEG-TS lengths, and reports a cut
// or damaged file's length as whatever it managed to read.
//
// The reader reads untrusted files: every size it meets is checked against
// what it holds and against the file's end, and it reads a bounded amount
// (the starts and ends of the file, an MP4's index up to 64 MB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class LengthAuthority {
    None,      // the source states no length of its sound
    Estimate,  // a length derived from timestamps or a bit rate, or the whole
               // video's length, which the sound may rightly not fill
    Exact,     // the container counts the sound itself (frames, samples, bytes
               // of a sound track, a sound track's duration)
};

struct DeclaredLength {
    std::int64_t ms = 0;  // the sound's length; 0 when none is stated
    LengthAuthority authority = LengthAuthority::None;
    bool soundDeclared = false;  // the container lists a sound track
    bool cut = false;            // the container says it holds more bytes than the file has
    bool indexBroken = false;    // an MP4 or MOV whose index is missing, cut off or damaged
    std::uint64_t fileBytes = 0;  // the file's size when it was read
};

// What the reader reads: a file, or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `count` bytes at `offset`; false when they are not all there.
    virtual bool Read(std::uint64_t offset, void* into, std::size_t count) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<unsigned char> bytes) : bytes_(static_cast<std::vector<unsigned char>&&>(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, void* into, std::size_t count) const override;

private:
    std::vector<unsigned char> bytes_;
};

DeclaredLength ReadDeclaredLength(const ByteSource& source);

// Whether a WAV of `writtenMs` is clearly shorter than the sound `declared`,
// given whether the engine said it lost sound data while reading
// (`soundLost`). Against an exact length any clear shortfall counts; against
// an estimate only a far one the engine said it met.
bool IsClearlyShort(std::int64_t writtenMs, const DeclaredLength& declared, bool soundLost);
