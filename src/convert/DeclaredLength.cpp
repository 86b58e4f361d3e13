// The containers' own statements of their sound's length. Each reader takes
// what it needs from the file's start (and end, or index), checks every size
// against the bytes it holds, and says nothing rather than guess from
// something that does not add up.
#include "DeclaredLength.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using Byte = unsigned char;
using Block = std::vector<Byte>;

constexpr std::size_t kHead = 256 * 1024;            // what the start of a file is read as
constexpr std::size_t kTail = 256 * 1024;            // and its end (an Ogg page, TS packets)
constexpr std::uint64_t kLargestIndex = 64ull << 20;  // an MP4 index of a long film is a few MB
constexpr std::uint64_t kLargestElement = 4u << 20;  // a Matroska header element
constexpr double kLongestMs = 7.0 * 24 * 3600 * 1000;  // beyond a week a "length" is damage

// How short is clearly short (measured on healthy media of every kind: see the tests).
constexpr std::int64_t kExactSlackMs = 250;         // the engine's own losses at the end
constexpr std::int64_t kExactSlackDivisor = 200;    // 0.5 %: the default resampler's 0.09 %, with room
constexpr std::int64_t kFarShortfallMultiplier = 4;  // under 4/5 of an estimate is far short
constexpr std::int64_t kFarShortfallDivisor = 5;

// Up to `count` bytes at `offset`, as many as the file has there.
Block ReadBlock(const ByteSource& source, std::uint64_t offset, std::uint64_t count) {
    const std::uint64_t size = source.Size();
    if (offset >= size) return {};
    Block block(static_cast<std::size_t>(std::min(count, size - offset)));
    if (!source.Read(offset, block.data(), block.size())) block.clear();
    return block;
}

// Bounded reads from a block: out of range reads as 0, and `Has` says whether
// a field is really there.
struct View {
    const Byte* data = nullptr;
    std::size_t size = 0;

    View() = default;
    View(const Block& block) : data(block.data()), size(block.size()) {}  // NOLINT: a view of a block
    View(const Byte* d, std::size_t n) : data(d), size(n) {}
    bool Has(std::size_t at, std::size_t count) const { return at <= size && count <= size - at; }
    View Sub(std::size_t at, std::size_t count) const {
        if (at > size) return {};
        return {data + at, std::min(count, size - at)};
    }
    bool Is(std::size_t at, const char* text) const {
        const std::size_t n = std::strlen(text);
        return Has(at, n) && std::memcmp(data + at, text, n) == 0;
    }
    std::uint64_t Be(std::size_t at, int bytes) const {
        if (!Has(at, static_cast<std::size_t>(bytes))) return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
        return value;
    }
    std::uint64_t Le(std::size_t at, int bytes) const {
        if (!Has(at, static_cast<std::size_t>(bytes))) return 0;
        std::uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
        return value;
    }
};

DeclaredLength Stated(double ms, LengthAuthority authority) {
    DeclaredLength declared;
    declared.soundDeclared = true;
    if (std::isfinite(ms) && ms > 0 && ms < kLongestMs) {
        declared.ms = static_cast<std::int64_t>(ms + 0.5);
        declared.authority = authority;
    }
    return declared;
}

DeclaredLength SoundWithoutLength() {
    DeclaredLength declared;
    declared.soundDeclared = true;
    return declared;
}

// --- WAV: the data chunk's size over the bytes per second ------------------

DeclaredLength Wav(const ByteSource& source) {
    std::uint64_t at = 12;
    std::uint64_t bytesPerSecond = 0;
    std::uint64_t format = 0;
    for (int chunk = 0; chunk < 256; ++chunk) {
        Byte header[8];
        if (!source.Read(at, header, sizeof header)) break;
        const View h(header, sizeof header);
        const std::uint64_t size = h.Le(4, 4);
        if (h.Is(0, "fmt ")) {
            Byte fmt[16];
            if (size < 16 || !source.Read(at + 8, fmt, sizeof fmt)) break;
            format = View(fmt, sizeof fmt).Le(0, 2);
            bytesPerSecond = View(fmt, sizeof fmt).Le(8, 4);
        } else if (h.Is(0, "data")) {
            // 0 and all ones are what a recording still being written leaves.
            if (bytesPerSecond == 0 || size == 0 || size == 0xFFFFFFFF) break;
            // PCM, float and their extensible form are counted in bytes; a
            // coded sound's average rate is only a rate.
            const bool counted = format == 1 || format == 3 || format == 0xFFFE;
            DeclaredLength declared = Stated(1000.0 * static_cast<double>(size) / static_cast<double>(bytesPerSecond),
                                             counted ? LengthAuthority::Exact : LengthAuthority::Estimate);
            declared.cut = at + 8 + size > source.Size();
            return declared;
        }
        at += 8 + size + (size & 1);
    }
    return SoundWithoutLength();
}

// --- AVI: the sound stream's header counts its blocks ----------------------

// Finds the first child list or chunk `id` (a LIST's type when `list`) in the
// RIFF children of `v`.
template <typename Visit>
void RiffChildren(View v, Visit visit) {
    std::size_t at = 0;
    for (int n = 0; n < 4096 && v.Has(at, 8); ++n) {
        const std::size_t size = static_cast<std::size_t>(v.Le(at + 4, 4));
        const View body = v.Sub(at + 8, size);
        if (!visit(v.Sub(at, 4), body)) return;
        if (size > v.size) return;
        at += 8 + size + (size & 1);
    }
}

DeclaredLength Avi(const ByteSource& source, View head) {
    DeclaredLength declared;
    declared.cut = head.Le(4, 4) + 8 > source.Size();
    if (!head.Is(12, "LIST") || !head.Is(20, "hdrl")) return declared;
    const std::size_t hdrlSize = static_cast<std::size_t>(head.Le(16, 4));
    const Block hdrl = ReadBlock(source, 24, std::min<std::uint64_t>(hdrlSize >= 4 ? hdrlSize - 4 : 0, 1u << 20));
    RiffChildren(View(hdrl), [&](View id, View body) {
        if (!id.Is(0, "LIST") || !body.Is(0, "strl")) return true;
        View strh;
        RiffChildren(body.Sub(4, body.size), [&](View childId, View child) {
            if (childId.Is(0, "strh")) strh = child;
            return !strh.data;
        });
        if (!strh.Is(0, "auds") || !strh.Has(32, 4)) return true;
        const double scale = static_cast<double>(strh.Le(20, 4)), rate = static_cast<double>(strh.Le(24, 4));
        const double length = static_cast<double>(strh.Le(32, 4));
        const bool wasCut = declared.cut;
        declared = rate > 0 ? Stated(1000.0 * length * scale / rate, LengthAuthority::Exact) : SoundWithoutLength();
        declared.cut = wasCut;
        return false;
    });
    return declared;
}

// --- FLAC: the stream information's total samples --------------------------

DeclaredLength Flac(View v, std::size_t at) {
    // STREAMINFO is the first metadata block: 4 bytes of block header, then
    // its fields; the sample rate (20 bits) at 10, the total (36 bits) at 13.
    const std::size_t info = at + 4 + 4;
    if ((v.Be(at + 4, 1) & 0x7F) != 0 || !v.Has(info, 18)) return SoundWithoutLength();
    const std::uint64_t rate = v.Be(info + 10, 3) >> 4;
    const std::uint64_t total = (v.Be(info + 13, 1) & 0x0F) << 32 | v.Be(info + 14, 4);
    if (rate == 0 || total == 0) return SoundWithoutLength();
    return Stated(1000.0 * static_cast<double>(total) / static_cast<double>(rate), LengthAuthority::Exact);
}

// --- MP3: a Xing/Info or VBRI header counts the frames ---------------------

struct MpegFrame {
    int version = 0;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int layer = 0;
    std::uint32_t bitrate = 0;  // bits per second
    std::uint32_t rate = 0;
    std::size_t bytes = 0;
    bool mono = false;
    std::uint32_t Samples() const { return layer == 1 ? 384 : layer == 3 && version != 1 ? 576 : 1152; }
};

bool ParseMpegFrame(View v, std::size_t at, MpegFrame& frame) {
    if (!v.Has(at, 4) || v.data[at] != 0xFF || (v.data[at + 1] & 0xE0) != 0xE0) return false;
    const int versionBits = v.data[at + 1] >> 3 & 3, layerBits = v.data[at + 1] >> 1 & 3;
    const int bitrateIndex = v.data[at + 2] >> 4, rateIndex = v.data[at + 2] >> 2 & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    frame.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    frame.layer = 4 - layerBits;
    static const std::uint16_t kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
    };
    const int table = frame.version == 1 ? frame.layer - 1 : frame.layer == 1 ? 3 : 4;
    frame.bitrate = kBitrates[table][bitrateIndex] * 1000u;
    static const std::uint32_t kRates[3] = {44100, 48000, 32000};
    frame.rate = kRates[rateIndex] / (frame.version == 1 ? 1 : frame.version == 2 ? 2 : 4);
    const std::uint32_t padding = v.data[at + 2] >> 1 & 1;
    frame.bytes = frame.layer == 1 ? (12 * frame.bitrate / frame.rate + padding) * 4
                                   : frame.Samples() / 8 * frame.bitrate / frame.rate + padding;
    frame.mono = (v.data[at + 3] >> 6) == 3;
    return frame.bytes >= 4;
}

// The first frame at or after `from` that another frame of the same kind follows.
bool FindMpegFrames(View v, std::size_t from, std::size_t within, std::size_t& at, MpegFrame& frame) {
    for (at = from; at < v.size && at < from + within; ++at) {
        MpegFrame next;
        if (ParseMpegFrame(v, at, frame) && ParseMpegFrame(v, at + frame.bytes, next) &&
            next.version == frame.version && next.layer == frame.layer && next.rate == frame.rate) {
            return true;
        }
    }
    return false;
}

std::size_t Id3Size(View v) {
    if (!v.Is(0, "ID3") || !v.Has(6, 4)) return 0;
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) size = size << 7 | (v.data[i] & 0x7F);
    return 10 + size + ((v.data[5] & 0x10) ? 10 : 0);
}

DeclaredLength Mp3(const ByteSource& source, View v, std::size_t at, const MpegFrame& frame) {
    const std::size_t side = frame.version == 1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
    const std::size_t xing = at + 4 + side;
    std::uint64_t frames = 0, bytes = 0;
    if (v.Is(xing, "Xing") || v.Is(xing, "Info")) {
        const std::uint64_t flags = v.Be(xing + 4, 4);
        std::size_t field = xing + 8;
        if (flags & 1) frames = v.Be(field, 4), field += 4;
        if (flags & 2) bytes = v.Be(field, 4);
    } else if (v.Is(at + 36, "VBRI")) {
        bytes = v.Be(at + 36 + 10, 4);
        frames = v.Be(at + 36 + 14, 4);
    }
    if (frames > 0) {
        DeclaredLength declared =
            Stated(1000.0 * static_cast<double>(frames) * frame.Samples() / frame.rate, LengthAuthority::Exact);
        declared.cut = bytes > 0 && at + bytes > source.Size();
        return declared;
    }
    // Without a header the frames read at the start give the average rate (a
    // variable rate's first frame says little), and the file's size the rest.
    std::size_t p = at;
    double seconds = 0;
    MpegFrame next;
    while (ParseMpegFrame(v, p, next) && v.Has(p, next.bytes) && next.rate == frame.rate) {
        seconds += static_cast<double>(next.Samples()) / next.rate;
        p += next.bytes;
    }
    if (p == at) return SoundWithoutLength();
    return Stated(1000.0 * seconds * static_cast<double>(source.Size() - at) / static_cast<double>(p - at),
                  LengthAuthority::Estimate);
}

// --- Ogg: the sound stream's last granule position --------------------------

DeclaredLength Ogg(const ByteSource& source, View head) {
    // The streams' first pages come first, one per stream; the sound's first
    // packet names its codec and rate.
    std::uint64_t serial = 0, rate = 0, skip = 0;
    bool found = false;
    std::size_t at = 0;
    for (int page = 0; page < 16 && head.Is(at, "OggS") && head.Has(at, 27); ++page) {
        const std::size_t segments = head.data[at + 26];
        if (!head.Has(at + 27, segments)) break;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += head.data[at + 27 + i];
        const View packet = head.Sub(at + 27 + segments, body);
        if (!(head.data[at + 5] & 2)) break;  // the first pages are over
        if (packet.Is(0, "\x01vorbis")) rate = packet.Le(12, 4);
        else if (packet.Is(0, "OpusHead")) rate = 48000, skip = packet.Le(10, 2);
        else if (packet.Is(0, "\x7f" "FLAC")) rate = packet.Be(9 + 4 + 4 + 10, 3) >> 4;
        else if (packet.Is(0, "Speex   ")) rate = packet.Le(36, 4);
        if (rate) {
            serial = head.Le(at + 14, 4);
            found = true;
            break;
        }
        at += 27 + segments + body;
    }
    if (!found) return {};
    const std::uint64_t size = source.Size();
    const std::uint64_t tailStart = size > kTail ? size - kTail : 0;
    const Block tail = ReadBlock(source, tailStart, kTail);
    const View t(tail);
    for (std::size_t p = t.size >= 27 ? t.size - 27 : 0; p + 1 > 0; --p) {
        if (t.Is(p, "OggS") && t.data[p + 4] == 0 && t.Le(p + 14, 4) == serial) {
            const std::uint64_t granule = t.Le(p + 6, 8);
            if (granule != ~0ull && granule > skip) {
                return Stated(1000.0 * static_cast<double>(granule - skip) / static_cast<double>(rate),
                              LengthAuthority::Exact);
            }
        }
        if (p == 0) break;
    }
    return SoundWithoutLength();
}

// --- Matroska: the sound track's DURATION tag, or the segment's Duration ---

struct Ebml {
    View v;
    std::size_t at = 0;
    // Reads an element's id and size at `at`; the size of an unknown size is
    // all that remains.
    bool Next(std::uint64_t& id, std::uint64_t& size, std::size_t& body, bool& unknown) {
        int idBytes = 0, sizeBytes = 0;
        if (!Vint(at, id, idBytes, true)) return false;
        if (!Vint(at + static_cast<std::size_t>(idBytes), size, sizeBytes, false)) return false;
        body = at + static_cast<std::size_t>(idBytes + sizeBytes);
        unknown = size == (1ull << (7 * sizeBytes)) - 1;
        return body <= v.size;
    }
    bool Vint(std::size_t p, std::uint64_t& value, int& bytes, bool keepMarker) const {
        if (!v.Has(p, 1) || v.data[p] == 0) return false;
        bytes = 1;
        while (!(v.data[p] & (0x80 >> (bytes - 1)))) ++bytes;
        if (!v.Has(p, static_cast<std::size_t>(bytes))) return false;
        value = keepMarker ? v.data[p] : v.data[p] & (0xFF >> bytes);
        for (int i = 1; i < bytes; ++i) value = value << 8 | v.data[p + static_cast<std::size_t>(i)];
        return true;
    }
};

// Calls visit(id, body) for each child element in `v`.
template <typename Visit>
void EbmlChildren(View v, Visit visit) {
    Ebml e{v, 0};
    for (int n = 0; n < 100000; ++n) {
        std::uint64_t id = 0, size = 0;
        std::size_t body = 0;
        bool unknown = false;
        if (!e.Next(id, size, body, unknown)) return;
        const std::size_t length = unknown || size > v.size - body ? v.size - body : static_cast<std::size_t>(size);
        visit(id, v.Sub(body, length));
        e.at = body + length;
    }
}

double EbmlFloat(View v) {
    if (v.size == 4) {
        const std::uint32_t bits = static_cast<std::uint32_t>(v.Be(0, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    if (v.size == 8) {
        const std::uint64_t bits = v.Be(0, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    return 0;
}

// "01:02:03.456000000" in ms; negative when it is no such time.
double TagTimeMs(View v) {
    const std::string text(reinterpret_cast<const char*>(v.data), std::min<std::size_t>(v.size, 40));
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    if (std::sscanf(text.c_str(), "%u:%u:%lf", &hours, &minutes, &seconds) != 3) return -1;
    return ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0;
}

struct MatroskaTracks {
    std::uint64_t soundUid = 0;
    bool sound = false, picture = false, defaultChosen = false;
};

void ReadTracks(View tracks, MatroskaTracks& found) {
    EbmlChildren(tracks, [&](std::uint64_t id, View entry) {
        if (id != 0xAE) return;
        std::uint64_t type = 0, uid = 0, isDefault = 1;
        EbmlChildren(entry, [&](std::uint64_t field, View value) {
            if (field == 0x83) type = value.Be(0, static_cast<int>(std::min<std::size_t>(value.size, 8)));
            if (field == 0x73C5) uid = value.Be(0, static_cast<int>(std::min<std::size_t>(value.size, 8)));
            if (field == 0x88) isDefault = value.Be(0, static_cast<int>(std::min<std::size_t>(value.size, 8)));
        });
        if (type == 1) found.picture = true;
        if (type != 2) return;
        // The track a player plays first: the one marked default, or else the first.
        if (!found.sound || (isDefault && !found.defaultChosen)) {
            found.soundUid = uid;
            found.defaultChosen = isDefault != 0;
        }
        found.sound = true;
    });
}

double TrackDurationTag(View tags, std::uint64_t uid) {
    double ms = -1;
    EbmlChildren(tags, [&](std::uint64_t id, View tag) {
        if (id != 0x7373) return;
        bool ours = false;
        EbmlChildren(tag, [&](std::uint64_t field, View value) {
            if (field != 0x63C0) return;
            EbmlChildren(value, [&](std::uint64_t target, View t) {
                if (target == 0x63C5) ours = ours || t.Be(0, static_cast<int>(std::min<std::size_t>(t.size, 8))) == uid;
            });
        });
        if (!ours) return;
        EbmlChildren(tag, [&](std::uint64_t field, View simple) {
            if (field != 0x67C8) return;
            bool isDuration = false;
            View text;
            EbmlChildren(simple, [&](std::uint64_t f, View value) {
                if (f == 0x45A3) isDuration = value.size == 8 && std::memcmp(value.data, "DURATION", 8) == 0;
                if (f == 0x4487) text = value;
            });
            if (isDuration && text.data) ms = TagTimeMs(text);
        });
    });
    return ms;
}

DeclaredLength Matroska(const ByteSource& source, View head) {
    Ebml e{head, 0};
    std::uint64_t id = 0, size = 0;
    std::size_t body = 0;
    bool unknown = false;
    if (!e.Next(id, size, body, unknown) || id != 0x1A45DFA3 || unknown) return {};
    e.at = body + static_cast<std::size_t>(std::min<std::uint64_t>(size, head.size));
    if (!e.Next(id, size, body, unknown) || id != 0x18538067) return {};
    const std::uint64_t segment = body;
    const bool cut = !unknown && segment + size > source.Size();

    // The segment's first elements, up to its first cluster, read one by one;
    // the tags, usually at the end, where the seek head says.
    MatroskaTracks tracks;
    double scale = 1e6, duration = 0;
    std::uint64_t tagsAt = 0;
    std::uint64_t at = segment;
    for (int n = 0; n < 64; ++n) {
        Byte header[12];
        const Block h = ReadBlock(source, at, sizeof header);
        Ebml child{View(h), 0};
        if (!child.Next(id, size, body, unknown) || unknown || id == 0x1F43B675) break;
        if (size <= kLargestElement && (id == 0x1549A966 || id == 0x1654AE6B || id == 0x114D9B74)) {
            const Block element = ReadBlock(source, at + body, size);
            if (id == 0x1549A966) {
                EbmlChildren(View(element), [&](std::uint64_t field, View value) {
                    if (field == 0x2AD7B1) scale = static_cast<double>(value.Be(0, static_cast<int>(std::min<std::size_t>(value.size, 8))));
                    if (field == 0x4489) duration = EbmlFloat(value);
                });
            } else if (id == 0x1654AE6B) {
                ReadTracks(View(element), tracks);
            } else {
                EbmlChildren(View(element), [&](std::uint64_t field, View seek) {
                    if (field != 0x4DBB) return;
                    std::uint64_t seekId = 0, position = 0;
                    EbmlChildren(seek, [&](std::uint64_t f, View value) {
                        const int n8 = static_cast<int>(std::min<std::size_t>(value.size, 8));
                        if (f == 0x53AB) seekId = value.Be(0, n8);
                        if (f == 0x53AC) position = value.Be(0, n8);
                    });
                    if (seekId == 0x1254C367) tagsAt = segment + position;
                });
            }
        }
        at += body + size;
    }
    if (!tracks.sound) return {};
    if (tagsAt > segment && tagsAt < source.Size()) {
        const Block h = ReadBlock(source, tagsAt, 12);
        Ebml tagsHeader{View(h), 0};
        if (tagsHeader.Next(id, size, body, unknown) && id == 0x1254C367 && !unknown && size <= kLargestElement) {
            const double ms = TrackDurationTag(View(ReadBlock(source, tagsAt + body, size)), tracks.soundUid);
            if (ms > 0) {
                DeclaredLength declared = Stated(ms, LengthAuthority::Exact);
                declared.cut = cut;
                return declared;
            }
        }
    }
    // The segment's Duration is the longest track's: the sound's own when it
    // is alone, or when the file is known to be cut; else it may rightly end
    // before the picture.
    DeclaredLength declared = Stated(duration * scale / 1e6,
                                     !tracks.picture || cut ? LengthAuthority::Exact : LengthAuthority::Estimate);
    declared.cut = cut;
    return declared;
}

// --- MP4 and MOV: the sound track's duration, and an index that holds ------

struct Atom {
    View body;
    char type[5] = {};
};

// The child atoms of `v`; false when one runs past its parent's end.
template <typename Visit>
bool Atoms(View v, Visit visit) {
    std::size_t at = 0;
    for (int n = 0; n < 100000 && at < v.size; ++n) {
        if (!v.Has(at, 8)) return false;
        std::uint64_t size = v.Be(at, 4);
        std::size_t header = 8;
        if (size == 1) size = v.Be(at + 8, 8), header = 16;
        else if (size == 0) size = v.size - at;
        if (size < header || size > v.size - at) return false;
        Atom atom;
        std::memcpy(atom.type, v.data + at + 4, 4);
        atom.body = v.Sub(at + header, static_cast<std::size_t>(size) - header);
        if (!visit(atom)) return true;
        at += static_cast<std::size_t>(size);
    }
    return true;
}

bool Child(View v, const char* type, View& found) {
    bool have = false;
    const bool whole = Atoms(v, [&](const Atom& atom) {
        if (std::memcmp(atom.type, type, 4) != 0) return true;
        found = atom.body;
        have = true;
        return false;
    });
    return whole && have;
}

// Whether a sound track's sample tables agree with each other and the file:
// each table fits its atom, chunk runs rise, and the samples they place are
// the samples there are. A table that fails is what the engine meets as a
// chunk index it cannot build.
bool SampleTablesHold(View stbl, std::uint64_t fileSize, bool& pastTheEnd) {
    View stsz, stsc, stco, stts;
    std::size_t offsetBytes = 4;
    if (!Child(stbl, "stco", stco)) {
        if (!Child(stbl, "co64", stco)) return false;
        offsetBytes = 8;
    }
    if (!Child(stbl, "stsc", stsc) || !Child(stbl, "stts", stts)) return false;
    std::uint64_t samples = 0;
    if (Child(stbl, "stsz", stsz)) {
        samples = stsz.Be(8, 4);
        if (!stsz.Has(0, 12) || (stsz.Be(4, 4) == 0 && samples > (stsz.size - 12) / 4)) return false;
    } else {
        View stz2;
        if (!Child(stbl, "stz2", stz2) || !stz2.Has(0, 12)) return false;
        samples = stz2.Be(8, 4);
    }
    const std::uint64_t chunks = stco.Be(4, 4);
    if (!stco.Has(0, 8) || chunks > (stco.size - 8) / offsetBytes) return false;
    for (std::uint64_t i = 0; i < chunks; ++i) {
        if (stco.Be(8 + static_cast<std::size_t>(i) * offsetBytes, static_cast<int>(offsetBytes)) >= fileSize) {
            pastTheEnd = true;
        }
    }
    const std::uint64_t runs = stsc.Be(4, 4);
    if (!stsc.Has(0, 8) || runs > (stsc.size - 8) / 12 || (runs == 0 && samples > 0)) return false;
    std::uint64_t placed = 0;
    for (std::uint64_t i = 0; i < runs; ++i) {
        const std::size_t entry = 8 + static_cast<std::size_t>(i) * 12;
        const std::uint64_t first = stsc.Be(entry, 4), perChunk = stsc.Be(entry + 4, 4);
        const std::uint64_t next = i + 1 < runs ? stsc.Be(entry + 12, 4) : chunks + 1;
        if (first < 1 || next <= first || next > chunks + 1 || perChunk == 0) return false;
        placed += (next - first) * perChunk;
    }
    const std::uint64_t timings = stts.Be(4, 4);
    if (!stts.Has(0, 8) || timings > (stts.size - 8) / 8) return false;
    std::uint64_t timed = 0;
    for (std::uint64_t i = 0; i < timings; ++i) timed += stts.Be(8 + static_cast<std::size_t>(i) * 8, 4);
    return placed >= samples && timed == samples;
}

// What a track's edit list presents of its media, in the movie's time scale:
// the encoder's priming left out. 0 when it has none, or an empty edit.
std::uint64_t PresentedDuration(View trak) {
    View edts, elst;
    if (!Child(trak, "edts", edts) || !Child(edts, "elst", elst)) return 0;
    const bool v1 = elst.Be(0, 1) == 1;
    const std::size_t entryBytes = v1 ? 20 : 12;
    const std::uint64_t entries = elst.Be(4, 4);
    if (!elst.Has(0, 8) || entries > (elst.size - 8) / entryBytes) return 0;
    std::uint64_t presented = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t entry = 8 + static_cast<std::size_t>(i) * entryBytes;
        const std::uint64_t duration = elst.Be(entry, v1 ? 8 : 4);
        const std::uint64_t mediaTime = elst.Be(entry + (v1 ? 8 : 4), v1 ? 8 : 4);
        if (mediaTime == (v1 ? ~0ull : 0xFFFFFFFFull)) return 0;  // a delayed start: the WAV holds its silence
        presented += duration;
    }
    return presented;
}

DeclaredLength Mp4(const ByteSource& source) {
    DeclaredLength declared;
    const std::uint64_t size = source.Size();
    std::uint64_t at = 0;
    bool haveMoov = false, fragmented = false;
    Block moov;
    for (int n = 0; n < 10000 && at + 8 <= size; ++n) {
        Byte h[16];
        if (!source.Read(at, h, 8)) break;
        std::uint64_t atomSize = View(h, 8).Be(0, 4);
        std::uint64_t header = 8;
        if (atomSize == 1) {
            if (!source.Read(at + 8, h + 8, 8)) break;
            atomSize = View(h, 16).Be(8, 8), header = 16;
        } else if (atomSize == 0) {
            atomSize = size - at;
        }
        if (atomSize < header) break;
        const bool whole = atomSize <= size - at;
        if (!whole) declared.cut = true;
        if (std::memcmp(h + 4, "moof", 4) == 0) fragmented = true;
        if (std::memcmp(h + 4, "moov", 4) == 0) {
            haveMoov = true;
            if (!whole) declared.indexBroken = true;
            if (!whole || atomSize - header > kLargestIndex) break;
            moov = ReadBlock(source, at + header, atomSize - header);
        }
        if (!whole) break;
        at += atomSize;
    }
    if (!haveMoov || (moov.empty() && declared.cut)) {
        // The index of a phone's or a camera's video comes last: cut off with the end.
        declared.indexBroken = true;
        return declared;
    }
    View mvhd;
    const std::uint64_t movieScale = Child(View(moov), "mvhd", mvhd) ? mvhd.Be(mvhd.Be(0, 1) == 1 ? 20 : 12, 4) : 0;
    bool broken = false, found = false;
    broken = !Atoms(View(moov), [&](const Atom& trak) {
        if (std::memcmp(trak.type, "trak", 4) != 0) return true;
        View mdia, hdlr, mdhd, minf, stbl;
        if (!Child(trak.body, "mdia", mdia) || !Child(mdia, "hdlr", hdlr)) {
            broken = true;
            return true;
        }
        if (!hdlr.Is(8, "soun")) return true;
        if (!Child(mdia, "mdhd", mdhd)) {
            broken = true;
            return false;
        }
        // Damaged tables still leave the track's length as it was stated.
        bool pastTheEnd = false;
        if (!Child(mdia, "minf", minf) || !Child(minf, "stbl", stbl) ||
            (!fragmented && !SampleTablesHold(stbl, size, pastTheEnd))) {
            broken = true;
        }
        const bool v1 = mdhd.Be(0, 1) == 1;
        const std::uint64_t timescale = mdhd.Be(v1 ? 20 : 12, 4);
        const std::uint64_t duration = mdhd.Be(v1 ? 24 : 16, v1 ? 8 : 4);
        const bool known = timescale > 0 && duration > 0 && duration != (v1 ? ~0ull : 0xFFFFFFFFull);
        const bool cut = declared.cut || pastTheEnd;
        std::uint64_t presented = movieScale ? PresentedDuration(trak.body) : 0;
        // An edit list presents at most its media (a damaged one may say anything).
        if (known && static_cast<double>(presented) / static_cast<double>(movieScale) >
                         static_cast<double>(duration) / static_cast<double>(timescale) + 0.001) {
            presented = 0;
        }
        declared = presented ? Stated(1000.0 * static_cast<double>(presented) / static_cast<double>(movieScale),
                                      LengthAuthority::Exact)
                   : known   ? Stated(1000.0 * static_cast<double>(duration) / static_cast<double>(timescale),
                                      LengthAuthority::Exact)
                             : SoundWithoutLength();
        declared.cut = cut;
        found = true;
        return false;  // the first sound track is the one played
    }) || broken;
    declared.indexBroken = declared.indexBroken || broken;
    return declared;
}

// --- MPEG-TS: the sound's first and last timestamps (an estimate) ----------

struct TsLayout {
    std::size_t first = 0;   // the first packet's sync byte
    std::size_t stride = 0;  // 188, or 192 with a camera's time code before each
};

bool FindTsLayout(View v, TsLayout& layout) {
    for (const std::size_t stride : {std::size_t{188}, std::size_t{192}}) {
        for (std::size_t at = 0; at < stride && at < v.size; ++at) {
            int synced = 0;
            while (synced < 8 && v.Has(at + synced * stride, 1) && v.data[at + synced * stride] == 0x47) ++synced;
            if (synced == 8) {
                layout = {at, stride};
                return true;
            }
        }
    }
    return false;
}

// The timestamps of sound PES packets in `v`, by packet order: (pid, pts).
std::vector<std::pair<std::uint32_t, std::int64_t>> SoundTimestamps(View v, std::size_t stride) {
    std::vector<std::pair<std::uint32_t, std::int64_t>> found;
    TsLayout layout;
    if (!FindTsLayout(v, layout) || layout.stride != stride) return found;
    for (std::size_t at = layout.first; v.Has(at, 188); at += stride) {
        const Byte* p = v.data + at;
        if (p[0] != 0x47 || !(p[1] & 0x40)) continue;  // resynchronising costs more than it brings
        const std::uint32_t pid = static_cast<std::uint32_t>((p[1] & 0x1F) << 8 | p[2]);
        std::size_t payload = 4;
        if (p[3] & 0x20) payload += 1 + p[4];
        if (!(p[3] & 0x10) || payload + 14 > 188) continue;
        const Byte* pes = p + payload;
        // MPEG audio and AAC; AC-3 and DTS as private or (on Blu-ray) extended streams.
        const bool sound = (pes[3] >= 0xC0 && pes[3] <= 0xDF) || pes[3] == 0xBD || pes[3] == 0xFD;
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !sound || !(pes[7] & 0x80)) continue;
        const Byte* t = pes + 9;
        // Marker bits that every timestamp carries: a damaged one is skipped.
        if ((t[0] & 0xE1) != 0x21 && (t[0] & 0xE1) != 0x31) continue;
        if (!(t[2] & 1) || !(t[4] & 1)) continue;
        const std::int64_t pts = static_cast<std::int64_t>(t[0] >> 1 & 7) << 30 | static_cast<std::int64_t>(t[1]) << 22 |
                                 static_cast<std::int64_t>(t[2] >> 1) << 15 | static_cast<std::int64_t>(t[3]) << 7 |
                                 static_cast<std::int64_t>(t[4] >> 1);
        found.emplace_back(pid, pts);
    }
    return found;
}

DeclaredLength MpegTs(const ByteSource& source, View head, std::size_t stride) {
    const auto early = SoundTimestamps(head, stride);
    if (early.empty()) return {};
    const std::uint32_t pid = early.front().first;
    const std::uint64_t size = source.Size();
    const Block tailBlock = ReadBlock(source, size > kTail ? size - kTail : 0, kTail);
    const auto late = SoundTimestamps(View(tailBlock), stride);
    // A timestamp counts when its neighbour agrees with it (within two
    // seconds): a damaged one alone does not stretch or shrink the length.
    constexpr std::int64_t kNear = 2 * 90000, kWrap = 1ll << 33;
    const auto near = [](std::int64_t a, std::int64_t b) { return ((b - a + kWrap) % kWrap) <= kNear; };
    std::int64_t first = -1, last = -1, previous = -1;
    for (const auto& [p, pts] : early) {
        if (p != pid) continue;
        if (previous >= 0 && near(previous, pts)) {
            first = previous;
            break;
        }
        previous = pts;
    }
    previous = -1;
    for (auto it = late.rbegin(); it != late.rend(); ++it) {
        if (it->first != pid) continue;
        if (previous >= 0 && near(it->second, previous)) {
            last = previous;
            break;
        }
        previous = it->second;
    }
    if (first < 0 || last < 0) return SoundWithoutLength();
    return Stated(static_cast<double>((last - first + kWrap) % kWrap) / 90.0, LengthAuthority::Estimate);
}

DeclaredLength ReadContainer(const ByteSource& source);

}  // namespace

bool MemorySource::Read(std::uint64_t offset, void* into, std::size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    if (count) std::memcpy(into, bytes_.data() + offset, count);
    return true;
}

DeclaredLength ReadDeclaredLength(const ByteSource& source) {
    DeclaredLength declared = ReadContainer(source);
    declared.fileBytes = source.Size();
    return declared;
}

namespace {

DeclaredLength ReadContainer(const ByteSource& source) {
    const Block headBlock = ReadBlock(source, 0, kHead);
    const View head(headBlock);
    if (head.Is(0, "RIFF") && head.Is(8, "WAVE")) return Wav(source);
    if (head.Is(0, "RIFF") && head.Is(8, "AVI ")) return Avi(source, head);
    if (head.Is(0, "OggS")) return Ogg(source, head);
    if (head.Be(0, 4) == 0x1A45DFA3) return Matroska(source, head);
    for (const char* type : {"ftyp", "moov", "mdat", "free", "wide", "skip", "pnot"}) {
        if (head.Is(4, type)) return Mp4(source);
    }
    TsLayout layout;
    if (!head.Is(0, "ID3") && FindTsLayout(head, layout)) return MpegTs(source, head, layout.stride);
    const std::size_t tag = Id3Size(head);
    if (head.Is(tag, "fLaC")) return Flac(head, tag);
    std::size_t at = 0;
    MpegFrame frame;
    if (tag < head.size && FindMpegFrames(head, tag, tag ? 64 * 1024 : 4096, at, frame)) {
        return Mp3(source, head, at, frame);
    }
    return {};
}

}  // namespace

bool IsClearlyShort(std::int64_t writtenMs, const DeclaredLength& declared, bool soundLost) {
    if (declared.ms <= 0) return false;
    switch (declared.authority) {
        case LengthAuthority::Exact: {
            // The engine's own losses at the very end (a FLAC frame, a PCM
            // block, the resampler's last block) stay under a fifth of a
            // second; its default resampler, where soxr is missing, loses
            // 0.09 % of the length.
            const std::int64_t tolerance = std::max<std::int64_t>(kExactSlackMs, declared.ms / kExactSlackDivisor);
            return writtenMs + tolerance < declared.ms;
        }
        case LengthAuthority::Estimate:
            return soundLost && writtenMs * kFarShortfallDivisor < declared.ms * kFarShortfallMultiplier;
        case LengthAuthority::None: break;
    }
    return false;
}
