// The reader of what a source states of its sound's length: media of each
// kind made here with ffmpeg, cut and damaged copies of them, and malformed
// bytes that it must read within their bounds.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "DeclaredLength.h"
#include "DeclaredLengthFile.h"
#include "files.h"

namespace {

// The tests hold an exact length to within 0.05 seconds and an estimate to within 0.1 to 0.35,
// while none goes with a length of 0.
constexpr LengthAuthority kExact = LengthAuthority::Exact, kEstimate = LengthAuthority::Estimate,
                          kNone = LengthAuthority::None;

// Both strings end at "duration=", so the number of seconds must follow at once, and kPicture
// starts with a space so that it can come right after that number: kTone + "2" + kPicture + "3"
// gives two seconds of sound and three of picture.
const std::string kTone = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=";
const std::string kPicture = " -f lavfi -i testsrc=size=160x120:rate=25:duration=";

class Declared : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/sonelle-declared-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs `command` with % standing for the file `name`; its path.
    std::string Make(const std::string& name, std::string command) {
        const std::string path = dir_ + "/" + name;
        // The search starts again from the front after each replacement, so it ends only because
        // neither the folder's name nor the names given here hold a %. The single quotes keep the
        // path one word for the shell.
        for (std::size_t at; (at = command.find('%')) != std::string::npos;) command.replace(at, 1, "'" + path + "'");
        // Only EXPECT works here, as ASSERT returns without a value; after a failed command the
        // path still comes back and the caller's own checks run on whatever is there.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    std::string Cut(const std::string& path, double part) {
        std::string bytes = testfiles::ReadAll(path);
        // The size rounds down, so half of 1,001 bytes is 500. A part above 1 would pad the file
        // with zero bytes instead of cutting it.
        bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * part));
        // The cut copy stands beside the whole file and its name ends in ".cut", so its last
        // extension no longer tells the kind of media.
        const std::string cut = path + ".cut";
        testfiles::Write(cut, bytes);
        return cut;
    }

    std::string dir_;
};

// ffmpeg picks the container from the extension in each case's name, except where -f names it, as
// it must for output sent through a pipe.
TEST_F(Declared, EachContainerStatesItsSoundsLengthAndHowSurely) {
    const std::string tone = kTone + "3", both = kTone + "3" + kPicture + "3";
    struct Case {
        const char* name;
        std::string command;
        LengthAuthority authority;
        double seconds, within;
    } const cases[] = {
        {"aac.mp4", both + " -c:a aac -c:v mpeg4 %", kExact, 3.0, 0.001},  // without the encoder's priming
        {"pcm.mov", both + " -c:a pcm_s16le -c:v mpeg4 %", kExact, 3.0, 0.001},
        {"shortsound.mp4", kTone + "2" + kPicture + "3 -c:a aac -c:v mpeg4 %", kExact, 2.0, 0.001},
        {"vorbis.mkv", both + " -c:a libvorbis -c:v mpeg4 %", kExact, 3.0, 0.01},  // the track's own tag
        {"shortsound.mkv", kTone + "2" + kPicture + "3 -c:a libvorbis -c:v mpeg4 %", kExact, 2.0, 0.01},
        {"streamed.mkv", both + " -c:a libvorbis -c:v mpeg4 -f matroska - > %", kNone, 0, 0},  // states nothing
        {"flac.mka", tone + " -c:a flac %", kExact, 3.0, 0.001},
        {"raw.flac", tone + " -c:a flac %", kExact, 3.0, 0.001},
        {"info.mp3", tone + " -c:a libmp3lame -b:a 128k %", kExact, 3.0, 0.05},
        {"xing.mp3", tone + " -c:a libmp3lame -q:a 4 %", kExact, 3.0, 0.05},
        {"bare.mp3", tone + " -c:a libmp3lame -q:a 4 -write_xing 0 %", kEstimate, 3.0, 0.3},
        {"layer2.mp2", tone + " -c:a mp2 %", kEstimate, 3.0, 0.1},
        {"pcm.wav", tone + " -c:a pcm_s16le %", kExact, 3.0, 0.001},
        {"vorbis.ogg", tone + " -c:a libvorbis %", kExact, 3.0, 0.001},
        {"opus.opus", tone + " -c:a libopus %", kExact, 3.0, 0.001},
        {"mp3.avi", both + " -c:a libmp3lame -c:v mpeg4 %", kExact, 3.0, 0.05},
        {"pcm.avi", both + " -c:a pcm_s16le -c:v mpeg4 %", kExact, 3.0, 0.001},
        {"aac.ts", both + " -c:a aac -c:v mpeg4 -f mpegts %", kEstimate, 3.0, 0.35},  // the last packet's start
        {"ac3.m2ts", both + " -c:a ac3 -c:v mpeg4 -mpegts_m2ts_mode 1 -f mpegts %", kEstimate, 3.0, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path Make returns is a temporary that lives until the end of this statement, long
        // enough for c_str() to be read.
        const DeclaredLength declared = ReadDeclaredLength(Make(c.name, c.command).c_str());
        EXPECT_TRUE(declared.soundDeclared || c.authority == kNone);
        EXPECT_EQ(declared.authority, c.authority);
        // For the streamed file both the expected length and the tolerance are 0, so it must state
        // exactly 0 ms.
        EXPECT_NEAR(static_cast<double>(declared.ms) / 1000, c.seconds, c.within);
        EXPECT_FALSE(declared.cut);
        EXPECT_FALSE(declared.indexBroken);
    }
    testfiles::Write(dir_ + "/notes.txt", "not a video at all");
    EXPECT_EQ(ReadDeclaredLength((dir_ + "/notes.txt").c_str()).authority, kNone);
    EXPECT_EQ(ReadDeclaredLength((dir_ + "/missing.mp4").c_str()).authority, kNone);
}

// A cut file still states its whole length, and says it is cut; an MP4 whose
// index came last is cut off with it, and one whose index does not add up is
// damaged.
TEST_F(Declared, ACutFileKeepsItsLengthAndABrokenIndexIsSaid) {
    const std::string both = kTone + "10" + kPicture + "10";
    struct Case {
        const char* name;
        std::string command;
        double part;
        LengthAuthority authority;
        double seconds;
        bool indexBroken;
    } const cases[] = {
        {"info.mp3", kTone + "10 -c:a libmp3lame -b:a 128k %", 0.5, kExact, 10.0, false},
        {"web.mp4", both + " -c:a aac -c:v mpeg4 -movflags +faststart %", 0.5, kExact, 10.0, false},
        {"phone.mp4", both + " -c:a aac -c:v mpeg4 %", 0.9, kNone, 0, true},
        {"film.mkv", both + " -c:a flac -c:v mpeg4 %", 0.5, kExact, 10.0, false},  // the whole segment's
        {"pcm.wav", kTone + "10 -c:a pcm_s16le %", 0.5, kExact, 10.0, false},
        {"mp3.avi", both + " -c:a libmp3lame -c:v mpeg4 %", 0.5, kExact, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The part is taken of the file's bytes, not of its seconds, yet the length expected is
        // that of the whole clip.
        const DeclaredLength declared = ReadDeclaredLength(Cut(Make(c.name, c.command), c.part).c_str());
        EXPECT_EQ(declared.authority, c.authority);
        EXPECT_NEAR(static_cast<double>(declared.ms) / 1000, c.seconds, 0.05);
        EXPECT_EQ(declared.indexBroken, c.indexBroken);
        // Only phone.mp4 may leave the cut unsaid, because its broken index already tells of it.
        EXPECT_TRUE(declared.cut || c.indexBroken);
    }
    // The sound track's run of chunks starting at chunk 0, which does not exist.
    std::string bytes = testfiles::ReadAll(Make("index.mp4", both + " -c:a aac -c:v mpeg4 %"));
    // The handler type "soun" comes before the sample tables of its own track, so searching on
    // from it passes over the picture track's table if that comes first. Were it missing, the
    // second search would start at npos and find nothing, and the check below catches both.
    const std::size_t sound = bytes.find("soun");
    const std::size_t stsc = bytes.find("stsc", sound);
    ASSERT_NE(stsc, std::string::npos);
    // From the box's type, 4 bytes of name, 4 of version and flags and 4 of entry count lead to
    // offset 12, the first chunk of the first entry. Chunks count from 1.
    bytes.replace(stsc + 12, 4, std::string(4, '\0'));
    EXPECT_TRUE(ReadDeclaredLength(MemorySource({bytes.begin(), bytes.end()})).indexBroken);
}

// A recording still being written states no more than an estimate of its end.
TEST_F(Declared, AFileThatGrowsMeanwhileStatesOnlyAnEstimate) {
    const std::string path = Make("recording.wav", kTone + "2 -c:a pcm_s16le %");
    // Writing is shared because the file is appended to below while this handle is still open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const DeclaredLength declared = ReadDeclaredLength(file);
    EXPECT_EQ(declared.authority, kExact);
    // Asked before anything is added, this shows that the later drop to an estimate comes from the
    // growth alone.
    EXPECT_EQ(StillStated(declared, file).authority, kExact);
    std::FILE* more = std::fopen(path.c_str(), "ab");
    ASSERT_NE(more, nullptr);
    std::fputs("more sound", more);
    // Closing flushes the ten added bytes to the file, so they count when it is asked about again.
    std::fclose(more);
    EXPECT_EQ(StillStated(declared, file).authority, kEstimate);
    EXPECT_EQ(StillStated(declared, file).ms, declared.ms);
    CloseHandle(file);
}

// Any bytes at all: cut anywhere and damaged anywhere, each kind is read
// within its bytes and states a sane length or none.
TEST_F(Declared, MalformedBytesAreReadWithinTheirBounds) {
    const std::string tone = kTone + "1", both = kTone + "1" + kPicture + "1";
    const std::vector<std::string> sources = {
        Make("a.mp4", both + " -c:a aac -c:v mpeg4 %"),     Make("a.mkv", both + " -c:a libvorbis -c:v mpeg4 %"),
        Make("a.avi", both + " -c:a pcm_s16le -c:v mpeg4 %"), Make("a.ts", both + " -c:a mp2 -c:v mpeg4 -f mpegts %"),
        Make("a.ogg", tone + " -c:a libopus %"),            Make("a.mp3", tone + " -c:a libmp3lame %"),
        Make("a.flac", tone + " -c:a flac %"),              Make("a.wav", tone + " -c:a pcm_s16le %"),
    };
    // A fixed seed gives the same draws on each run, so a failure can be repeated with the same
    // media.
    std::mt19937 random(36);
    for (const std::string& path : sources) {
        SCOPED_TRACE(path);
        const std::string text = testfiles::ReadAll(path);
        const std::vector<unsigned char> whole(text.begin(), text.end());
        for (int round = 0; round < 600; ++round) {
            std::vector<unsigned char> bytes = whole;
            // A third of the rounds, 200 for each source, are cut as well, to anything from no
            // bytes to all of them.
            if (round % 3 == 0) bytes.resize(random() % (bytes.size() + 1));
            // Most damage in the headers, where the sizes are.
            const std::size_t reach = round % 2 ? bytes.size() : std::min<std::size_t>(bytes.size(), 2048);
            // The limit is drawn anew before each flip, so a round makes at least 1 flip and at
            // most 40, with small counts likelier: an eleventh needs a draw of 10 or more. An
            // empty file has a reach of 0 and must skip the loop, which would otherwise divide by
            // zero.
            for (int flip = 0; reach > 0 && flip < 1 + static_cast<int>(random() % 40); ++flip) {
                bytes[random() % reach] ^= static_cast<unsigned char>(1u << (random() % 8));
            }
            const DeclaredLength declared = ReadDeclaredLength(MemorySource(std::move(bytes)));
            EXPECT_GE(declared.ms, 0);
            EXPECT_LE(declared.ms, 7ll * 24 * 3600 * 1000);
            // Length and authority must agree: a length above 0 needs an authority, and an
            // authority needs a length above 0.
            EXPECT_EQ(declared.ms > 0, declared.authority != kNone);
        }
    }
}

}  // namespace
