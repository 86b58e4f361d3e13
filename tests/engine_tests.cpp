// The real engine converting media made here with ffmpeg, driven through the
// real window and file dialog: formats, bad inputs, awkward names, and the
// output that is the source itself or already exists.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <grp.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EngineSetup.h"
#include "PathLimits.h"
#include "PathParts.h"
#include "WavFile.h"
#include "app_driver.h"
#include "files.h"

namespace {

using testfiles::Listing;
using testfiles::ReadAll;

// A finished WAV of Sonelle's format, read by the program's own reader.
bool IsFinishedWav(const std::string& path) { return ReadWavFile(path.c_str()).verdict == WavVerdict::Complete; }

double WavSeconds(const std::string& path) { return ReadWavFile(path.c_str()).Seconds(); }

// The loudest frequency of the left channel over one second from 1 s, by zero crossings.
double ToneOf(const std::string& path) {
    const WavFileInfo wav = ReadWavFile(path.c_str());
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(wav.dataOffset + 44100 * 4));
    std::vector<std::int16_t> frames(44100 * 2);
    in.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
    int crossings = 0;
    for (std::size_t i = 2; i < frames.size(); i += 2) crossings += (frames[i] < 0) != (frames[i - 2] < 0);
    return crossings / 2.0;
}

// The engine's unfinished file in its hidden folder beside the output, if
// there is one, and its size.
long PartSize(const std::string& dir) {
    for (const std::string& name : Listing(dir)) {
        if (name.rfind(".sonelle-", 0) == 0) {
            struct stat st {};
            if (stat((dir + "/" + name + "/sound.WAV.part").c_str(), &st) == 0) return st.st_size;
        }
    }
    return -1;
}

// As the program does as it starts, before any thread.
[[maybe_unused]] const bool kOwnEnginePlugins = (UseOwnEnginePlugins(), true);

class Engine : public ::testing::Test {
public:
    static void SetUpTestSuite() { uitest::StartUi(); }
    void SetUp() override {
        char dir[] = "/tmp/sonelle-engine-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        g_conversion.busy = 0;
        g_conversion.cancelRequested = 0;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Makes a 3-second clip with ffmpeg; `audio` and `video` are its encoder
    // options, and an empty `video` makes a clip without a picture.
    std::string Make(const std::string& name, const std::string& audio, const std::string& video = "") {
        std::string path = dir_ + "/" + name;
        std::string inputs = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3";
        if (!video.empty()) inputs += " -f lavfi -i testsrc=size=160x120:rate=10:duration=3";
        std::string command = "ffmpeg -v error -y " + inputs + " " + audio + " " + video + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    std::string Mp4() { return Make("clip.mp4", "-c:a aac -ac 2", "-c:v mpeg4"); }
    // A clip of sound alone from an ffmpeg filter graph of `sound`.
    std::string MakeFrom(const std::string& name, const std::string& sound, const std::string& audio) {
        std::string path = dir_ + "/" + name;
        std::string command = "ffmpeg -v error -y -f lavfi -i '" + sound + "' " + audio + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    std::string dir_;
};

TEST_F(Engine, ConvertsEachSourceToStereo16Bit44100) {
    struct Case {
        const char* name;
        const char* audio;
        const char* video;
    } const cases[] = {
        {"aac48k.mp4", "-c:a aac -ac 2", "-c:v mpeg4"},
        {"opus.mkv", "-c:a libopus -ac 2", "-c:v mpeg4"},
        {"vorbis.mkv", "-c:a libvorbis -ac 2", ""},
        {"surround.mp4", "-c:a aac -af aformat=channel_layouts=5.1", "-c:v mpeg4"},
        {"mono.mp4", "-c:a aac -ac 1", ""},
        {"cd.m4a", "-c:a aac -ac 2 -ar 44100", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = Make(c.name, c.audio, c.video);
        std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        uitest::Session session;
        session.Convert(source);
        EXPECT_EQ(session.result, IDOK);
        EXPECT_TRUE(session.boxes.empty());
        const std::string wav = dir_ + "/" + stem + ".WAV";
        EXPECT_TRUE(IsFinishedWav(wav));  // 16-bit PCM, stereo, 44,100 Hz, sizes that agree
        EXPECT_NEAR(WavSeconds(wav), 3.0, 0.06);  // within a few codec frames
        EXPECT_EQ(g_conversion.engine.load(), nullptr);
        EXPECT_EQ(g_conversion.player.load(), nullptr);
    }
}

// 48 kHz sound resampled to 44.1 kHz keeps its whole length (the engine's
// default resampler loses about 0.09 %: 54 ms of a minute).
TEST_F(Engine, A48kHzSourceKeepsItsLengthWithinOneCodecFrame) {
    std::string path = dir_ + "/minute.m4a";
    std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=60 "
                          "-c:a aac -ac 2 '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    uitest::Session session;
    session.Convert(path);
    EXPECT_EQ(session.result, IDOK);
    EXPECT_NEAR(WavSeconds(dir_ + "/minute.WAV"), 60.0, 1024.0 / 48000);
}

// The WAV ends where the sound ends: lossless sound to the sample, whatever
// its rate and the size of its last packet, lossy sound within one codec
// frame. The program's own plug-ins hand on the last block that the stock
// packetizers keep back (PCM, Opus) and the short last frame of a FLAC
// stream, drain the whole resampler at the end (a short last packet left most
// of it behind), and keep a WMA track's last packet, which the stock ASF
// demuxer dropped where an index follows the data.
TEST_F(Engine, EachSourceKindEndsWithItsSound) {
#ifndef SONELLE_ENGINE_PLUGINS_BUILT
    GTEST_SKIP() << "this build has not the engine's private plug-ins (see the build's warning)";
#endif
    constexpr long kThreeSeconds = 3 * 44100;
    // 288,100 samples at 48 kHz, in FLAC frames of 4800: a last frame of 100.
    const std::string last100 = "sine=frequency=440:sample_rate=48000,atrim=end_sample=288100";
    // 288,384 samples in PCM packets of 1000: a last packet of 384.
    const std::string last384 = "sine=frequency=440:sample_rate=48000:samples_per_frame=1000,atrim=end_sample=288384";
    struct Case {
        const char* name;
        const char* audio;
        const char* video;
        long frames;        // at 44.1 kHz
        long tolerance;     // frames: one codec frame of lossy sound
        const char* sound;  // an ffmpeg filter graph in place of 3 s of 48 kHz sine
    } const cases[] = {
        {"pcm-wav.wav", "-c:a pcm_s16le -ac 2", "", kThreeSeconds, 0, nullptr},
        {"pcm16.mov", "-c:a pcm_s16le -ac 2", "-c:v mpeg4", kThreeSeconds, 0, nullptr},
        {"pcm24.mov", "-c:a pcm_s24le -ac 2", "-c:v mpeg4", kThreeSeconds, 0, nullptr},
        {"pcm24-audio.mov", "-c:a pcm_s24le -ac 2", "", kThreeSeconds, 0, nullptr},  // its sound in one chunk
        {"pcm-mkv.mkv", "-c:a pcm_s16le -ac 2", "", kThreeSeconds, 0, nullptr},
        {"flac44.mkv", "-c:a flac -ac 2 -ar 44100", "", kThreeSeconds, 0, nullptr},
        {"flac48.mkv", "-c:a flac -ac 2", "-c:v mpeg4", kThreeSeconds, 0, nullptr},
        {"flac48-raw.flac", "-c:a flac -ac 2", "", kThreeSeconds, 0, nullptr},
        {"last100-raw.flac", "-c:a flac -frame_size 4800 -ac 2", "", 264692, 0, last100.c_str()},
        {"last100.mkv", "-c:a flac -frame_size 4800 -ac 2", "", 264692, 0, last100.c_str()},
        {"last384.mkv", "-c:a pcm_s16le -ac 2", "", 264953, 0, last384.c_str()},
        {"ac3.mkv", "-c:a ac3 -ac 2", "", kThreeSeconds, 1536 * 44100 / 48000, nullptr},
        {"opus.mkv", "-c:a libopus -ac 2", "", kThreeSeconds, 960 * 44100 / 48000, nullptr},
        {"wma.wmv", "-c:a wmav2 -ac 2", "-c:v wmv2", kThreeSeconds, 2048 * 44100 / 48000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = c.sound ? MakeFrom(c.name, c.sound, c.audio) : Make(c.name, c.audio, c.video);
        uitest::Session session;
        session.Convert(source);
        ASSERT_EQ(session.result, IDOK) << (session.boxes.empty() ? "" : session.boxes.front());
        const std::string wav = source.substr(0, source.rfind('.')) + ".WAV";
        EXPECT_NEAR(static_cast<double>(ReadWavFile(wav.c_str()).frames), static_cast<double>(c.frames),
                    static_cast<double>(c.tolerance));
    }
}

// What the program says of a source the engine gave no sound for: its first
// words, then why, from what the engine found in `name`.
std::string NoSound(MessageId why, std::string_view name) { return LoadMessage(why, {kConvertError, name}); }

TEST_F(Engine, BadInputsAreReportedAndLeaveNoOutput) {
    struct Case {
        const char* name;
        std::function<std::string(Engine&)> make;
        bool removeAfterPick;
        MessageId why;
    } const cases[] = {
        {"missing file", [](Engine& e) { return e.Mp4(); }, true, IDS_UNREADABLE},
        {"text file",
         [](Engine& e) {
             std::ofstream(e.dir_ + "/notes.txt") << "not a video\n";
             return e.dir_ + "/notes.txt";
         },
         false, IDS_UNREADABLE},
        {"random bytes",
         [](Engine& e) {
             std::string noise(200000, '\0');
             for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
             testfiles::Write(e.dir_ + "/noise.mkv", noise);
             return e.dir_ + "/noise.mkv";
         },
         false, IDS_UNREADABLE},
        {"zero-byte file",
         [](Engine& e) {
             std::ofstream(e.dir_ + "/empty.mp4");
             return e.dir_ + "/empty.mp4";
         },
         false, IDS_UNREADABLE},
        {"truncated file",
         [](Engine& e) {
             std::string whole = ReadAll(e.Mp4());
             std::ofstream(e.dir_ + "/cut.mp4", std::ios::binary) << whole.substr(0, 2000);
             return e.dir_ + "/cut.mp4";
         },
         false, IDS_INDEX_BROKEN},  // its index came last
        {"video without sound", [](Engine& e) { return e.Make("silent.mp4", "-an", "-c:v mpeg4"); }, false,
         IDS_NO_SOUND_TRACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = c.make(*this);
        std::string output = source.substr(0, source.rfind('.')) + ".WAV";
        uitest::Session session;
        session.Convert(source, [&] {
            if (c.removeAfterPick) unlink(source.c_str());
        });
        EXPECT_EQ((std::vector<std::string>{NoSound(c.why, NameOf(source))}), session.boxes);
        EXPECT_EQ((std::vector<bool>{false}), session.boxHadOwner);
        EXPECT_EQ(session.result, IDCANCEL);  // the window stayed open until Cancel
        EXPECT_EQ(Listing(dir_).count(output.substr(dir_.size() + 1)), 0u) << output;
        EXPECT_EQ(PartSize(dir_), -1);  // nor the engine's unfinished file
        EXPECT_EQ(g_conversion.busy, 0);
    }
}

TEST_F(Engine, AfterAFailureTheSameWindowConvertsASecondPick) {
    std::ofstream(dir_ + "/notes.txt") << "not a video\n";
    std::string good = Mp4();
    uitest::Session session;
    session.closeAfterFailure = false;
    uitest::Driver again;
    session.Run([&](CSonelleDlg& dialog) {
        uitest::AnswerFileDialog(again, dir_ + "/notes.txt");
        uitest::Click(GetDlgItem(dialog.m_hWnd, IDOK));
        HWND h = dialog.m_hWnd;
        again.Later([&, h] {
            if (session.boxes.empty() || g_conversion.busy || !IsWindowEnabled(h)) return false;
            uitest::AnswerFileDialog(again, good);
            uitest::Click(GetDlgItem(h, IDOK));
            return true;
        });
    });
    EXPECT_EQ((std::vector<std::string>{NoSound(IDS_UNREADABLE, "notes.txt")}), session.boxes);
    EXPECT_EQ(session.result, IDOK);
    EXPECT_TRUE(IsFinishedWav(dir_ + "/clip.WAV"));
}

// Quotes, backslashes and the chain's own punctuation stay part of the file
// name, and names as long as a video's title: 150 letters, 60 Japanese ones
// (180 bytes), the longest whose WAV's name the disk takes (251 bytes).
TEST_F(Engine, AnyFileNameConvertsBesideItselfAndNowhereElse) {
    std::string japanese60;
    for (int i = 0; i < 60; ++i) japanese60 += "\xe6\x97\xa5";  // 日
    const std::string names[] = {
        "we\"ird' \\{x},a:b=c#d é",
        "a\"}:standard{access=file,mux=wav,dst=\"EVIL",
        std::string(150, 'a'),
        japanese60,
        std::string(251, 'n'),
    };
    // A chain that an injected name rewrote would write relative to the current
    // folder: run in an empty one of our own and check that it stays empty.
    char previous[4096], cwd[] = "/tmp/sonelle-cwd-XXXXXX";
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_NE(mkdtemp(cwd), nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        std::string source = dir_ + "/" + name + ".mp4";
        ASSERT_EQ(rename(Mp4().c_str(), source.c_str()), 0);
        uitest::Session session;
        session.Convert(source);
        EXPECT_EQ(session.result, IDOK);
        EXPECT_TRUE(IsFinishedWav(dir_ + "/" + name + ".WAV"));
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{name + ".mp4", name + ".WAV"}));
        unlink(source.c_str());
        unlink((dir_ + "/" + name + ".WAV").c_str());
    }
    EXPECT_TRUE(Listing(cwd).empty());
    ASSERT_EQ(chdir(previous), 0);
    rmdir(cwd);
}

// A video whose path is as long as a path can be (4,095 bytes) converts: its
// WAV's path is as long.
TEST_F(Engine, AVideoAtTheLongestPathConverts) {
    std::string folder = dir_;
    // Folders of 200 while a name of 50 or more still fits after one more.
    while (folder.size() + 201 + 1 + 50 + 4 <= kLongestPath) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    const std::string stem = folder + "/" + std::string(kLongestPath - folder.size() - 1 - 4, 'c');
    const std::string source = stem + ".mp4";
    ASSERT_EQ(source.size(), kLongestPath);
    ASSERT_EQ(rename(Mp4().c_str(), source.c_str()), 0);
    uitest::Session session;
    session.Run([&](CSonelleDlg& dialog) { StartConversion(dialog, source.c_str()); });
    EXPECT_EQ(session.result, IDOK);
    EXPECT_TRUE(session.boxes.empty()) << session.boxes.front();
    EXPECT_TRUE(IsFinishedWav(stem + ".WAV"));
}

TEST_F(Engine, TheSourceItselfIsNeverTheOutput) {
    const std::string video = ReadAll(Mp4());
    std::ofstream(dir_ + "/movie.WAV", std::ios::binary) << video;  // a video named .WAV
    ASSERT_EQ(symlink((dir_ + "/linked.mp4").c_str(), (dir_ + "/linked.WAV").c_str()), 0);
    std::ofstream(dir_ + "/linked.mp4", std::ios::binary) << video;
    for (const char* name : {"movie.WAV", "linked.mp4"}) {
        SCOPED_TRACE(name);
        uitest::Session session;
        session.Convert(dir_ + "/" + name);
        ASSERT_EQ(session.boxes.size(), 1u);
        EXPECT_NE(session.boxes[0].find("that is the chosen file itself"), std::string::npos);
        EXPECT_EQ(session.result, IDCANCEL);
        EXPECT_EQ(g_conversion.busy, 0);
    }
    EXPECT_EQ(ReadAll(dir_ + "/movie.WAV"), video);
    EXPECT_EQ(ReadAll(dir_ + "/linked.mp4"), video);
}

TEST_F(Engine, AnExistingOutputIsReplacedOnlyWhenTheUserSaysYes) {
    std::string source = Mp4();
    std::ofstream(dir_ + "/clip.WAV") << "an older file";
    uitest::Session no;
    no.answers = {IDNO};
    no.Convert(source);
    EXPECT_EQ((std::vector<std::string>{"\"clip.WAV\" already exists.\n\nDo you want to replace it?"}), no.boxes);
    EXPECT_EQ((std::vector<bool>{true}), no.boxHadOwner);
    EXPECT_EQ(ReadAll(dir_ + "/clip.WAV"), "an older file");
    EXPECT_EQ(no.result, IDCANCEL);

    uitest::Session yes;
    yes.answers = {IDYES};
    yes.Convert(source);
    EXPECT_EQ(yes.boxes.size(), 1u);
    EXPECT_EQ(yes.result, IDOK);
    EXPECT_NEAR(WavSeconds(dir_ + "/clip.WAV"), 3.0, 0.06);
}

// Whatever stands at the output name, and however the run ends, the folder
// holds either what it held before, byte for byte, or the whole new WAV, and
// nothing outside the folder is touched.
TEST_F(Engine, TheOutputNameHoldsTheOlderEntryOrTheWholeWav) {
    char outsideTemplate[] = "/tmp/sonelle-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outsideTemplate), nullptr);
    const std::string outside = outsideTemplate;
    const std::string older = "an older WAV the user keeps";
    const std::string clip = ReadAll(Mp4());
    const std::string longSource = dir_ + "/long.m4a";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 "
                           "-c:a aac -ac 2 '" + longSource + "'").c_str()), 0);
    const std::string longAudio = ReadAll(longSource);
    const std::string linkQuestion =
        "\"clip.WAV\" already exists as a link.\n\nDo you want to replace the link? The file it points to is left as it is.";

    enum class Output { Nothing, Older, Wav, Pipe, Folder };
    struct Case {
        const char* name;
        const char* source;  // clip.mp4 (3 s), long.m4a (60 s) or notes.mp4 (not a video)
        std::function<void(const std::string& output)> before;
        bool cancel;
        std::vector<std::string> boxes;
        INT_PTR result;
        Output after;
    } const cases[] = {
        {"an older WAV, Yes, then a source the engine cannot read", "notes.mp4",
         [&](const std::string& o) { testfiles::Write(o, older); }, false,
         {"\"notes.WAV\" already exists.\n\nDo you want to replace it?", NoSound(IDS_UNREADABLE, "notes.mp4")},
         IDCANCEL, Output::Older},
        {"an older WAV, Yes, then Cancel", "long.m4a", [&](const std::string& o) { testfiles::Write(o, older); },
         true, {"\"long.WAV\" already exists.\n\nDo you want to replace it?"}, IDOK, Output::Older},
        {"Cancel with nothing at the output name", "long.m4a", [](const std::string&) {}, true, {}, IDOK,
         Output::Nothing},
        {"a link to a file outside the folder, Yes", "clip.mp4",
         [&](const std::string& o) {
             testfiles::Write(outside + "/target.WAV", older);
             ASSERT_EQ(symlink((outside + "/target.WAV").c_str(), o.c_str()), 0);
         },
         false, {linkQuestion}, IDOK, Output::Wav},
        {"a dangling link, Yes", "clip.mp4",
         [&](const std::string& o) { ASSERT_EQ(symlink((outside + "/nothing.WAV").c_str(), o.c_str()), 0); }, false,
         {linkQuestion}, IDOK, Output::Wav},
        {"a pipe", "clip.mp4", [](const std::string& o) { ASSERT_EQ(mkfifo(o.c_str(), 0644), 0); }, false,
         {"\"clip.WAV\" is not a file (it is a pipe or a device), so the sound track cannot be saved under that "
          "name.\n\nRename or move it and try again."},
         IDCANCEL, Output::Pipe},
        {"a folder", "clip.mp4", [](const std::string& o) { ASSERT_EQ(mkdir(o.c_str(), 0755), 0); }, false,
         {"\"clip.WAV\" is a folder, so the sound track cannot be saved under that name.\n\nRename or move it and "
          "try again."},
         IDCANCEL, Output::Folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + dir_ + "'/* '" + dir_ + "'/.[!.]* '" + outside + "'/*").c_str());
        testfiles::Write(dir_ + "/clip.mp4", clip);
        testfiles::Write(dir_ + "/long.m4a", longAudio);
        testfiles::Write(dir_ + "/notes.mp4", "not a video\n");
        const std::string source = dir_ + "/" + c.source;
        const std::string stem = std::string(c.source).substr(0, std::string(c.source).find('.'));
        const std::string output = dir_ + "/" + stem + ".WAV";
        const std::set<std::string> sources{"clip.mp4", "long.m4a", "notes.mp4"};
        c.before(output);
        const std::set<std::string> outsideBefore = Listing(outside);

        uitest::Session session;
        if (c.boxes.size() && c.boxes[0].find("Do you want to replace") != std::string::npos) session.answers = {IDYES};
        if (c.cancel) session.cancelWhen = [&] { return PartSize(dir_) > 44; };  // once sound is being written
        session.Convert(source);

        EXPECT_EQ(session.boxes, c.boxes);
        EXPECT_EQ(session.result, c.result);
        std::set<std::string> expected = sources;
        struct stat st {};
        const bool present = lstat(output.c_str(), &st) == 0;
        switch (c.after) {
            case Output::Nothing:
                EXPECT_FALSE(present);
                break;
            case Output::Older:
                expected.insert(stem + ".WAV");
                EXPECT_EQ(ReadAll(output), older);
                break;
            case Output::Wav:
                expected.insert("clip.WAV");
                EXPECT_TRUE(present && S_ISREG(st.st_mode));  // the link itself was replaced
                EXPECT_TRUE(IsFinishedWav(output));
                break;
            case Output::Pipe:
                expected.insert("clip.WAV");
                EXPECT_TRUE(present && S_ISFIFO(st.st_mode));
                break;
            case Output::Folder:
                expected.insert("clip.WAV");
                EXPECT_TRUE(present && S_ISDIR(st.st_mode));
                break;
        }
        EXPECT_EQ(Listing(dir_), expected);  // no unfinished file is left behind either
        EXPECT_EQ(Listing(outside), outsideBefore);
        if (outsideBefore.count("target.WAV")) EXPECT_EQ(ReadAll(outside + "/target.WAV"), older);
    }
    std::system(("rm -rf '" + outside + "'").c_str());
}

// The WAV holds the track a player plays first: the one marked default, or the
// first when none is marked.
// The folder renamed while the engine writes: a cancel still removes the
// engine's file and its hidden folder, from the folder under its new name.
TEST_F(Engine, ACancelCleansUpAFolderRenamedMeanwhile) {
    const std::string before = dir_ + "/videos", after = dir_ + "/renamed";
    ASSERT_EQ(mkdir(before.c_str(), 0755), 0);
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 "
                           "-c:a aac -ac 2 '" + before + "/long.m4a'").c_str()),
              0);
    uitest::Session session;
    session.cancelWhen = [&] { return PartSize(before) > 0 && rename(before.c_str(), after.c_str()) == 0; };
    session.Convert(before + "/long.m4a");
    EXPECT_EQ(session.result, IDOK);
    EXPECT_TRUE(session.boxes.empty());
    EXPECT_EQ(Listing(after), (std::set<std::string>{"long.m4a"}));
}

// A FAT or exFAT stick through FUSE: letter case is ignored while each name
// gets a number of its own, and there is neither the no-replace rename nor
// hard links. Needs a loop device and FUSE (root, as in CI).
TEST_F(Engine, OnAnExfatStickTheSourceStaysAndAWavIsSaved) {
    const std::string image = dir_ + "/stick.img", stick = dir_ + "/stick";
    ASSERT_EQ(mkdir(stick.c_str(), 0755), 0);
    ASSERT_EQ(std::system(("truncate -s 64M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null").c_str()), 0);
    std::string loop;
    if (FILE* p = popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, p)) loop = std::string(line).substr(0, std::strcspn(line, "\n"));
        pclose(p);
    }
    if (loop.empty() || std::system(("mount.exfat-fuse '" + loop + "' '" + stick + "' 2>/dev/null").c_str()) != 0) {
        if (!loop.empty()) std::system(("losetup -d " + loop).c_str());
        GTEST_SKIP() << "no loop device or FUSE here";
    }
    struct Unmount {
        std::string stick, loop;
        ~Unmount() { std::system(("umount '" + stick + "'; losetup -d " + loop).c_str()); }
    } unmount{stick, loop};

    // A WAV source whose output name is its own but for letter case.
    ASSERT_EQ(mkdir((stick + "/music").c_str(), 0755), 0);
    const std::string song = stick + "/music/clip.wav";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 '" + song +
                           "'").c_str()),
              0);
    const std::string bytes = ReadAll(song);
    uitest::Session same;
    same.Convert(song);
    ASSERT_EQ(same.boxes.size(), 1u);
    EXPECT_NE(same.boxes[0].find("that is the chosen file itself"), std::string::npos) << same.boxes[0];
    EXPECT_EQ(ReadAll(song), bytes);
    EXPECT_EQ(Listing(stick + "/music"), (std::set<std::string>{"clip.wav"}));

    // A video converts beside itself, and nothing else is left.
    ASSERT_EQ(mkdir((stick + "/video").c_str(), 0755), 0);
    ASSERT_EQ(std::system(("cp '" + Mp4() + "' '" + stick + "/video/'").c_str()), 0);
    uitest::Session video;
    video.Convert(stick + "/video/clip.mp4");
    EXPECT_EQ(video.result, IDOK);
    EXPECT_TRUE(video.boxes.empty());
    EXPECT_EQ(Listing(stick + "/video"), (std::set<std::string>{"clip.mp4", "clip.WAV"}));
    EXPECT_TRUE(IsFinishedWav(stick + "/video/clip.WAV"));
}

// In a folder that others may write to, another user keeps swapping what the
// engine is about to write for a link to a file that user cannot touch: the
// file inside the private folder, and the private folder itself. The engine
// reaches its file through a handle, so the other file stays as it was.
TEST_F(Engine, AnotherUserCannotRedirectTheEngineIntoAFileTheyCannotTouch) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const std::string shared = dir_ + "/shared", victim = dir_ + "/private.txt", stop = shared + "/stop";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    std::ofstream(victim) << "not yours";
    ASSERT_EQ(rename(Mp4().c_str(), (shared + "/clip.mp4").c_str()), 0);
    std::ofstream(dir_ + "/attack.sh") << R"(dir=$1 victim=$2
end=$((SECONDS + 300))
while [ $SECONDS -lt $end ] && [ ! -e "$dir/stop" ]; do
  for f in "$dir"/.sonelle-*; do
    [ -d "$f" ] && [ ! -L "$f" ] && [ ! -O "$f" ] || continue
    ln -sf "$victim" "$f/sound.WAV.part" 2>/dev/null
    if mv "$f" "$dir/.moved-$RANDOM$RANDOM" 2>/dev/null; then
      mkdir -m 777 "$f" 2>/dev/null && ln -s "$victim" "$f/sound.WAV.part"
    fi
  done
done
)";
    ASSERT_EQ(std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups bash '" + dir_ + "/attack.sh' '" +
                           shared + "' '" + victim + "' </dev/null >/dev/null 2>&1 &")
                              .c_str()),
              0);
    // A run whose private folder is swapped before it is opened refuses, saying
    // that the folder is not the user's to write in; one that opened it first
    // saves the WAV: the swap cannot redirect it. Which of the two happens is
    // the machine's timing. Either way the other user's target is untouched
    // and nothing is written outside the shared folder.
    const std::string refusal =
        LoadMessage(IDS_CREATE_FAILED, {kConvertError, shared + "/", LoadMessage(IDS_NO_PERMISSION_TO_WRITE),
                                        LoadMessage(IDS_ALLOW_WRITING_LINUX)});
    const std::set<std::string> outside = Listing(dir_);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        unlink((shared + "/clip.WAV").c_str());
        uitest::Session session;
        session.Convert(shared + "/clip.mp4");
        if (session.result == IDOK) {
            EXPECT_TRUE(session.boxes.empty());
            EXPECT_TRUE(IsFinishedWav(shared + "/clip.WAV"));
        } else {
            EXPECT_EQ(session.result, IDCANCEL);
            EXPECT_EQ(session.boxes, std::vector<std::string>{refusal});
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(shared + "/clip.WAV")));
        }
        EXPECT_EQ(ReadAll(victim), "not yours");
        EXPECT_EQ(Listing(dir_), outside);
    }
    std::ofstream(stop) << "";
    std::size_t moved = 0;
    for (const std::string& name : Listing(shared)) moved += name.rfind(".moved-", 0) == 0;
    EXPECT_GE(moved, 1u) << "the other user never got to swap the folder";
}

TEST_F(Engine, OfSeveralSoundTracksTheDefaultOneIsExtracted) {
    struct Case {
        const char* dispositions;
        double tone;
    } const cases[] = {
        {"-disposition:a:0 0 -disposition:a:1 default", 1000},
        {"-disposition:a:0 default -disposition:a:1 0", 440},
        {"-disposition:a:0 0 -disposition:a:1 0", 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dispositions);
        const std::string path = dir_ + "/tracks.mka";
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -f lavfi -i "
            "sine=frequency=1000:sample_rate=44100:duration=3 -map 0 -map 1 -c:a:0 libvorbis -c:a:1 flac -ac 2 " +
            std::string(c.dispositions) + " '" + path + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // Several runs: which track the engine took used to depend on timing.
        for (int run = 0; run < 2; ++run) {
            unlink((dir_ + "/tracks.WAV").c_str());
            uitest::Session session;
            session.Convert(path);
            ASSERT_EQ(session.result, IDOK);
            EXPECT_NEAR(ToneOf(dir_ + "/tracks.WAV"), c.tone, 5);
        }
    }
}

// A disk that fills up during the conversion, or one that is read-only: said
// plainly, and nothing changed.
TEST_F(Engine, AFolderThatCannotTakeTheWavChangesNothing) {
    const std::string older = "an older WAV the user keeps";
    const std::string video = ReadAll(Mp4());  // 3 s of sound makes a WAV of about 530 kB
    struct Case {
        const char* name;
        const char* size;
        bool readOnly;
        std::string message;  // after the replace question
    } const cases[] = {
        {"full", "size=256k", false,
         "The sound track could not be written completely to \"%/clip.WAV\": there is no space left on the "
         "disk.\n\nNo file was changed."},
        {"read-only", "size=1m", true,
         std::string(kConvertError) + "\n\nThe sound track cannot be saved in the folder \"%/\": it is on a read-only "
         "disk.\n\nCopy the video to a disk that can be written to and try again, or make this disk writable (a "
         "memory card's lock switch, a disk mounted read-only)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string small = dir_ + "/" + c.name;
        ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
        if (mount("tmpfs", small.c_str(), "tmpfs", 0, c.size) != 0) {
            GTEST_SKIP() << "SKIPPED: a small file system could not be mounted (" << std::strerror(errno)
                         << "); these cases need root";
        }
        testfiles::Write(small + "/clip.WAV", older);
        testfiles::Write(small + "/clip.mp4", video);
        if (c.readOnly) ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, c.size), 0);
        uitest::Session session;
        session.answers = {IDYES};
        session.Convert(small + "/clip.mp4");
        std::string message = c.message;
        message.replace(message.find('%'), 1, small);
        EXPECT_EQ(session.boxes, (std::vector<std::string>{"\"clip.WAV\" already exists.\n\nDo you want to replace it?", message}));
        EXPECT_EQ(session.result, IDCANCEL);  // the window stayed for another try
        EXPECT_EQ(ReadAll(small + "/clip.WAV"), older);
        EXPECT_EQ(Listing(small), (std::set<std::string>{"clip.mp4", "clip.WAV"}));
        umount(small.c_str());
    }
}

// A device or a pipe is no video: said before anything is created (/dev/zero
// used to convert for ever).
TEST_F(Engine, ADeviceOrAPipeIsNoSourceAndNothingIsCreated) {
    ASSERT_EQ(mkfifo((dir_ + "/stream.mp4").c_str(), 0644), 0);
    for (const std::string source : {std::string("/dev/zero"), dir_ + "/stream.mp4"}) {
        SCOPED_TRACE(source);
        uitest::Session session;
        session.Convert(source);
        EXPECT_EQ(session.boxes, (std::vector<std::string>{
                                     "\"" + source + "\" is not a file (it is a device or a pipe), so it holds no video "
                                     "to take a sound track from.\n\nChoose a video file and try again."}));
        EXPECT_EQ((std::vector<bool>{true}), session.boxHadOwner);
        EXPECT_EQ(session.result, IDCANCEL);  // the window stayed for another try
        EXPECT_EQ(g_conversion.busy, 0);
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{"stream.mp4"}));
        EXPECT_NE(access("/dev/zero.WAV", F_OK), 0);
    }
}

// The engine ends a source cut short under it as if the media had ended, and
// the WAV would look finished: an hour of sound cut to a quarter while it is
// read is a failure, and the older WAV stays byte for byte.
TEST_F(Engine, ASourceCutShortWhileItConvertsKeepsTheOlderWav) {
    const std::string source = dir_ + "/hour.m4a";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -c:a aac -b:a 64k -ac 2 '" +
        dir_ + "/ten.m4a' && ffmpeg -v error -y -stream_loop 359 -i '" + dir_ + "/ten.m4a' -c copy '" + source +
        "' && rm '" + dir_ + "/ten.m4a'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string older = "an older WAV the user keeps";
    testfiles::Write(dir_ + "/hour.WAV", older);
    const std::uintmax_t whole = std::filesystem::file_size(source);

    uitest::Session session;
    session.answers = {IDYES};
    bool cut = false;
    session.whileConverting = [&] {
        if (!cut && PartSize(dir_) > (4 << 20)) {  // about 24 s of the hour written
            std::filesystem::resize_file(source, whole / 4);
            cut = true;
        }
    };
    session.Convert(source);
    ASSERT_TRUE(cut) << "the conversion ended before the source could be cut";
    EXPECT_EQ(session.boxes,
              (std::vector<std::string>{"\"hour.WAV\" already exists.\n\nDo you want to replace it?",
                                        "The video \"" + source +
                                            "\" could not be read to its end: it was cut short, or its disk could no "
                                            "longer be read, while the sound track was being extracted.\n\nNo file "
                                            "was changed."}));
    EXPECT_EQ(session.result, IDCANCEL);
    EXPECT_EQ(ReadAll(dir_ + "/hour.WAV"), older);
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"hour.m4a", "hour.WAV"}));
    EXPECT_EQ(g_conversion.busy, 0);
}

// Runs `command` with every % replaced by `path`.
void MakeWith(std::string command, const std::string& path) {
    for (std::size_t at; (at = command.find('%')) != std::string::npos;) command.replace(at, 1, "'" + path + "'");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What a careful decoder gets of a file's sound, in seconds, as Sonelle's format.
double DecodedSeconds(const std::string& path) {
    const std::string command = "ffmpeg -v quiet -i '" + path + "' -vn -ac 2 -ar 44100 -f s16le - | wc -c";
    FILE* pipe = popen(command.c_str(), "r");
    double bytes = 0;
    if (pipe && std::fscanf(pipe, "%lf", &bytes) != 1) bytes = 0;
    if (pipe) pclose(pipe);
    return bytes / 176400;
}

const std::string kTone = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=";
const std::string kPicture = " -f lavfi -i testsrc=size=160x120:rate=25:duration=";

// Healthy media of every kind people have: none is questioned, each WAV is
// saved whole, whatever the container states and however exactly, whether
// the engine only estimates its length or its sound ends before its picture.
TEST_F(Engine, HealthyMediaOfEveryKindAskNothing) {
    const std::string tone = kTone + "4", both = kTone + "4" + kPicture + "4";
    struct Case {
        const char* name;
        std::string command;  // writes to %
        double seconds;
    } const cases[] = {
        {"camera.mp4", both + " -c:a aac -c:v libx264 %", 4},
        {"phone.mov", both + " -c:a aac -c:v mpeg4 %", 4},
        {"pcm.mov", both + " -c:a pcm_s16le -c:v mpeg4 %", 4},
        {"song.m4a", tone + " -c:a aac %", 4},
        {"vorbis.mkv", both + " -c:a libvorbis -c:v mpeg4 %", 4},
        {"clip.webm", both + " -c:a libopus -c:v libvpx -deadline realtime -cpu-used 8 %", 4},
        {"lossless.flac", tone + " -c:a flac %", 4},
        {"cbr.mp3", tone + " -c:a libmp3lame -b:a 128k %", 4},           // an Info header
        {"vbr.mp3", tone + " -c:a libmp3lame -q:a 4 %", 4},              // a Xing header
        {"bare.mp3", tone + " -c:a libmp3lame -q:a 4 -write_xing 0 %", 4},  // none
        {"pcm.wav", tone + " -c:a pcm_s16le %", 4},
        {"vorbis.ogg", tone + " -c:a libvorbis %", 4},
        {"voice.opus", tone + " -c:a libopus %", 4},
        {"theora.ogv", both + " -c:a libvorbis -c:v libtheora %", 4},
        {"mp3.avi", both + " -c:a libmp3lame -c:v mpeg4 %", 4},
        {"pcm.avi", both + " -c:a pcm_s16le -c:v mpeg4 %", 4},
        {"ac3.avi", both + " -c:a ac3 -c:v mpeg4 %", 4},
        {"broadcast.ts", both + " -c:a aac -c:v libx264 -f mpegts %", 4},
        {"camcorder.m2ts", both + " -c:a ac3 -c:v libx264 -mpegts_m2ts_mode 1 -f mpegts %", 4},
        {"dvd.mpg", both + " -c:a mp2 -c:v mpeg2video -f mpegts %", 4},
        {"shortsound.mp4", kTone + "2" + kPicture + "4 -c:a aac -c:v mpeg4 %", 2},
        {"shortsound.mkv", kTone + "2" + kPicture + "4 -c:a libvorbis -c:v mpeg4 %", 2},
        {"raw.aac", tone + " -c:a aac %", 4},  // ADTS: no index at all
        {"nocues.mkv", both + " -c:a libvorbis -c:v mpeg4 -f matroska - > %", 4},  // streamed: no length
        {"shortsound-nocues.mkv", kTone + "2" + kPicture + "4 -c:a libvorbis -c:v mpeg4 -f matroska - > %", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name;
        ASSERT_NO_FATAL_FAILURE(MakeWith(c.command, path));
        uitest::Session session;
        session.Convert(path);
        EXPECT_TRUE(session.boxes.empty()) << (session.boxes.empty() ? "" : session.boxes[0]);
        EXPECT_EQ(session.result, IDOK);
        const std::string wav = path.substr(0, path.rfind('.')) + ".WAV";
        EXPECT_TRUE(IsFinishedWav(wav));
        EXPECT_NEAR(WavSeconds(wav), c.seconds, 0.2);
        std::filesystem::remove(path);
        std::filesystem::remove(wav);
    }
}

// Broadcast recordings with a harmless flaw: the sound is whole, so nothing
// is asked (the engine's own length of an MPEG-TS is 2 % too long, and it
// complains of each flaw).
TEST_F(Engine, ARecordingWithAHarmlessFlawAsksNothing) {
    const std::string ok = dir_ + "/ok.ts";
    MakeWith(kTone + "30" + kPicture + "30 -map 1:v -map 0:a -c:v libx264 -c:a aac -f mpegts %", ok);
    const std::string bytes = ReadAll(ok);
    const auto pid = [&](std::size_t at) { return (bytes[at + 1] & 0x1F) << 8 | static_cast<unsigned char>(bytes[at + 2]); };
    std::string glitch = bytes;  // one video packet's sync byte cleared, halfway
    std::size_t at = bytes.size() / 2 / 188 * 188;
    while (pid(at) != 0x100) at += 188;
    glitch[at] = 0;
    std::string pat = bytes;  // one bit flipped in the third table of programs
    int tables = 0;
    for (at = 0; at + 188 <= bytes.size() && tables < 3; at += 188) tables += pid(at) == 0 && (bytes[at + 1] & 0x40);
    pat[at - 188 + 12] ^= 4;
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"glitch.ts", glitch},
        {"pat.ts", pat},
        {"mid.ts", bytes.substr(75276)},  // a recording that starts in the middle of a packet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name;
        testfiles::Write(path, c.bytes);
        uitest::Session session;
        session.Convert(path);
        EXPECT_TRUE(session.boxes.empty()) << (session.boxes.empty() ? "" : session.boxes[0]);
        EXPECT_EQ(session.result, IDOK);
        const std::string wav = path.substr(0, path.rfind('.')) + ".WAV";
        EXPECT_TRUE(IsFinishedWav(wav));
        EXPECT_GE(WavSeconds(wav) + 0.1, DecodedSeconds(path));
    }
}

// Damaged and cut media: each is said (the user decides, No keeps every file
// as it was), or its WAV holds at least four fifths of what a careful decoder
// gets. Those whose length the engine gets wrong are said with both lengths.
TEST_F(Engine, DamagedOrCutMediaAreSaidOrSavedNearlyWhole) {
    const std::string both = kTone + "30" + kPicture + "30";
    const std::string avi = dir_ + "/source.avi", ts = dir_ + "/source.ts", mp4 = dir_ + "/source.mp4";
    const std::string mp3 = dir_ + "/source.mp3", mkv = dir_ + "/source.mkv", phone = dir_ + "/phone.mp4";
    const std::string mov = dir_ + "/source.mov";
    MakeWith(both + " -c:a libmp3lame -c:v mpeg4 %", avi);
    MakeWith(both + " -c:a libmp3lame -c:v mpeg4 -f mpegts %", ts);
    MakeWith(both + " -c:a aac -c:v libx264 -movflags +faststart %", mp4);
    MakeWith(both + " -c:a aac -c:v libx264 %", phone);  // its index at the end
    MakeWith(both + " -c:a flac -c:v mpeg4 %", mkv);
    MakeWith(both + " -c:a aac -c:v mpeg4 %", mov);
    MakeWith("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 -c:a libmp3lame "
             "-b:a 128k %", mp3);
    const auto zzuf = [](const std::string& rate, int seed, const std::string& from) {
        return "zzuf -r " + rate + " -s " + std::to_string(seed) + " cat '" + from + "' > %";
    };
    const auto cut = [](double part, const std::string& from) {
        const auto bytes = static_cast<long long>(static_cast<double>(std::filesystem::file_size(from)) * part);
        return "head -c " + std::to_string(bytes) + " '" + from + "' > %";
    };
    const std::string shortSaid = " of sound could be read from a video that says it lasts ";
    struct Case {
        const char* name;
        std::string command;
        std::string said;  // what the box must hold; empty: said or saved nearly whole
    } const cases[] = {
        {"cut-info.mp3", cut(0.5, mp3), shortSaid + "20.0 seconds"},
        {"avi-4.avi", zzuf("0.0001", 4, avi), shortSaid + "30.0 seconds"},
        {"ts-2.ts", zzuf("0.001", 2, ts), shortSaid + "29.9 seconds"},
        {"avi-10.avi", zzuf("0.0001", 10, avi), ""},
        {"ts-1.ts", zzuf("0.0001", 1, ts), ""},
        {"mp4-1.mp4", zzuf("0.0001", 1, mp4), ""},
        {"mp4-2.mp4", zzuf("0.00001", 2, mp4), ""},
        {"mkv-3.mkv", zzuf("0.0001", 3, mkv), ""},
        {"mov-2.mov", zzuf("0.0001", 2, mov), "is incomplete or damaged: its index"},  // no sound track, said the engine
        {"mov-13.mov", zzuf("0.0001", 13, mov), ""},
        {"cut-phone.mp4", cut(0.9, phone), "is incomplete or damaged: its index"},
        {"cut-web.mp4", cut(0.5, mp4), shortSaid},
        {"cut-10.avi", cut(0.1, avi), shortSaid},
        {"cut-50.ts", cut(0.5, ts), ""},
        {"cut-90.mkv", cut(0.9, mkv), shortSaid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name;
        ASSERT_NO_FATAL_FAILURE(MakeWith(c.command, path));
        const double decoded = DecodedSeconds(path);
        uitest::Session session;
        session.answers = {IDNO};
        session.Convert(path);
        // A box with OK alone, answered No, is seen until it is closed with OK.
        session.boxes.erase(std::unique(session.boxes.begin(), session.boxes.end()), session.boxes.end());
        const std::string wav = path.substr(0, path.rfind('.')) + ".WAV";
        const bool saved = std::filesystem::exists(wav);
        std::printf("%-14s ffmpeg %6.2f s  %s\n", c.name, decoded,
                    saved ? ("saved " + std::to_string(WavSeconds(wav)) + " s").c_str()
                          : ("said: " + (session.boxes.empty() ? "" : session.boxes[0].substr(0, 110))).c_str());
        if (!c.said.empty()) {
            ASSERT_EQ(session.boxes.size(), 1u);
            EXPECT_NE(session.boxes[0].find(c.said), std::string::npos) << session.boxes[0];
            EXPECT_FALSE(saved);
        } else if (saved) {
            EXPECT_TRUE(session.boxes.empty());
            EXPECT_GE(WavSeconds(wav), 0.8 * decoded);
        } else {
            EXPECT_EQ(session.boxes.size(), 1u);
        }
        std::filesystem::remove(path);
        std::filesystem::remove(wav);
    }
}

// Folders of the user's that look like the program's own are theirs: a
// conversion beside them leaves them and their files as they were.
TEST_F(Engine, FoldersThatLookLikeOursAreLeftWhole) {
    const std::string source = Mp4();
    for (const char* folder : {".sonelle-keep", ".Sonelle-Notes", ".sonelle-0a1b2c3d"}) {
        ASSERT_EQ(mkdir((dir_ + "/" + folder).c_str(), 0755), 0);
        testfiles::Write(dir_ + "/" + folder + "/notes.txt", "precious");
    }
    uitest::Session session;
    session.Convert(source);
    EXPECT_TRUE(session.boxes.empty());
    EXPECT_TRUE(IsFinishedWav(dir_ + "/clip.WAV"));
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.mp4", "clip.WAV", ".sonelle-keep", ".Sonelle-Notes",
                                                     ".sonelle-0a1b2c3d"}));
    for (const char* folder : {".sonelle-keep", ".Sonelle-Notes", ".sonelle-0a1b2c3d"}) {
        EXPECT_EQ(ReadAll(dir_ + "/" + folder + "/notes.txt"), "precious") << folder;
    }
}

// A video cut short before it was picked (a download that stopped halfway)
// still says how long it is: the user is told both lengths and decides. No
// leaves the folder as it was, Yes keeps what could be read.
TEST_F(Engine, AVideoCutShortBeforeThePickIsTheUsersToKeep) {
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 ";
    const std::string picture = "-f lavfi -i testsrc=size=160x120:rate=10:duration=6 ";
    struct Case {
        const char* name;
        std::string encode;
    } const cases[] = {
        {"download.mkv", tone + picture + "-c:a flac -c:v mpeg4"},
        {"download.mp4", tone + picture + "-c:a aac -c:v mpeg4 -movflags +faststart"},  // as the web serves it
    };
    for (const Case& c : cases) {
        for (const int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(c.name) + (answer == IDYES ? ", kept" : ", left as it was"));
            const std::string path = dir_ + "/" + c.name;
            const std::string make = "ffmpeg -v error -y " + c.encode + " '" + path + "'";
            ASSERT_EQ(std::system(make.c_str()), 0) << make;
            std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
            uitest::Session session;
            session.answers = {answer};
            session.Convert(path);
            const std::string wav = path.substr(0, path.rfind('.')) + ".WAV";
            ASSERT_EQ(session.boxes.size(), 1u);
            EXPECT_EQ(session.boxes[0].rfind("Only ", 0), 0u) << session.boxes[0];
            EXPECT_NE(session.boxes[0].find(" of sound could be read from a video that says it lasts 6.00 seconds: it "
                                            "looks damaged or incompletely downloaded."),
                      std::string::npos)
                << session.boxes[0];
            if (answer == IDYES) {
                EXPECT_EQ(session.result, IDOK);
                EXPECT_TRUE(IsFinishedWav(wav));
                EXPECT_GT(WavSeconds(wav), 1.5);
                EXPECT_LT(WavSeconds(wav), 4.5);
                // The question named what it would keep.
                EXPECT_NEAR(std::stod(session.boxes[0].substr(5)), WavSeconds(wav), 0.006);
            } else {
                EXPECT_EQ(g_conversion.busy, 0);  // the window stays for another pick
                EXPECT_EQ(Listing(dir_), (std::set<std::string>{c.name}));
            }
            std::filesystem::remove(wav);
        }
        std::filesystem::remove(dir_ + "/" + c.name);
    }
}

// An AVI whose index points one sound chunk at nothing is read by its chunks:
// the whole sound, and no question (the engine used to stop at the damage).
TEST_F(Engine, AnAviWithADamagedIndexConvertsWhole) {
    const std::string path = Make("damaged.avi", "-c:a pcm_s16le -ac 2", "-c:v mpeg4");
    std::string bytes = ReadAll(path);
    const std::size_t index = bytes.rfind("idx1");
    ASSERT_NE(index, std::string::npos);
    std::vector<std::size_t> sound;  // the index's entries for sound chunks: id, flags, offset, size
    for (std::size_t entry = index + 8; entry + 16 <= bytes.size(); entry += 16) {
        if (bytes.compare(entry, 4, "01wb") == 0) sound.push_back(entry);
    }
    ASSERT_GT(sound.size(), 4u);
    bytes.replace(sound[sound.size() * 6 / 10] + 8, 4, "\xff\xff\xff\x7f");  // an offset past the end
    testfiles::Write(path, bytes);
    uitest::Session session;
    session.Convert(path);
    EXPECT_TRUE(session.boxes.empty()) << session.boxes[0];
    EXPECT_EQ(session.result, IDOK);
    EXPECT_NEAR(WavSeconds(dir_ + "/damaged.WAV"), 3.0, 0.06);
}

// A name in another system's encoding is not UTF-8: the file dialog lists it,
// beside the rest of its folder, and the WAV's name carries the same bytes.
TEST_F(Engine, AFileWhoseNameIsNotUtf8IsListedAndConverts) {
    const std::string stem = "caf\xe9 \xff\xfe";  // Latin-1, and bytes no text uses
    const std::string video = ReadAll(Mp4());
    ASSERT_EQ(rename((dir_ + "/clip.mp4").c_str(), (dir_ + "/" + stem + ".mp4").c_str()), 0);
    testfiles::Write(dir_ + "/plain.mp4", video);
    for (const std::string& name : {stem, std::string("plain")}) {
        SCOPED_TRACE(name);
        uitest::Session session;
        session.Convert(dir_ + "/" + name + ".mp4");
        EXPECT_TRUE(session.boxes.empty());
        EXPECT_EQ(session.result, IDOK);
        EXPECT_TRUE(IsFinishedWav(dir_ + "/" + name + ".WAV"));
    }
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{stem + ".mp4", stem + ".WAV", "plain.mp4", "plain.WAV"}));
}

// A small disk of its own, mounted for a test: an ext4 image on a loop device
// (with the blocks ext4 keeps for root, and extended attributes and access
// lists), or a tmpfs of a given size. Needs root, as in CI.
class SmallDisk {
public:
    SmallDisk(const std::string& dir, const std::string& kind, const std::string& size) : path(dir + "/disk") {
        mkdir(path.c_str(), 0755);
        std::string command;
        if (kind == "ext4") {
            image_ = dir + "/disk.img";
            command = "truncate -s " + size + " '" + image_ + "' && mkfs.ext4 -q -F '" + image_ + "' && mount -o loop '" +
                      image_ + "' '" + path + "'";
        } else if (kind == "fat") {  // a USB stick through FUSE, as a desktop mounts one without root
            image_ = dir + "/disk.img";
            command = "truncate -s " + size + " '" + image_ + "' && mkfs.vfat '" + image_ +
                      "' >/dev/null && fusefat -o rw+ '" + image_ + "' '" + path + "'";
        } else {
            command = "mount -t tmpfs -o size=" + size + " tmpfs '" + path + "'";
        }
        mounted = std::system((command + " 2>/dev/null").c_str()) == 0;
        if (mounted) chmod(path.c_str(), 01777);
    }
    ~SmallDisk() {
        if (mounted) umount(path.c_str());
        if (!image_.empty()) unlink(image_.c_str());
    }
    // Fills the disk up as a user who is not root would: root keeps its reserve.
    void FillAsAUser() const {
        std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups dd if=/dev/zero of='" + path +
                     "/user-fill' bs=64k 2>/dev/null").c_str());
    }
    // Takes all but `left` bytes of what root may still write.
    void FillLeaving(std::uint64_t left) const {
        struct statvfs fs {};
        statvfs(path.c_str(), &fs);
        const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
        if (free > left) std::system(("fallocate -l " + std::to_string(free - left) + " '" + path + "/fill'").c_str());
    }
    std::string path;
    bool mounted = false;

private:
    std::string image_;
};

std::string Le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

std::string DiskFullMessage(const std::string& wav) {
    return "The sound track could not be written completely to \"" + wav +
           "\": there is no space left on the disk.\n\nNo file was changed.";
}

// Two hours of sound, made in a second: ten seconds of 8 kHz AAC, repeated.
std::string MakeTwoHours(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name, ten = dir + "/ten.m4a";
    const std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=10 -c:a aac "
                             "-b:a 12k -ac 1 '" + ten + "' && ffmpeg -v error -y -stream_loop 719 -i '" + ten +
                             "' -c copy '" + path + "' && rm '" + ten + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return path;
}

// A disk that fills up under a long conversion is said within a second or two
// of filling, not after the engine has read the rest of the source; root's
// reserve (which root may use, as the engine does) and the blocks ext4 keeps
// from everyone do not hide it.
TEST_F(Engine, AFullDiskIsSaidSoonAfterItFillsNotAtTheEnd) {
    SmallDisk disk(dir_, "ext4", "256M");  // ext4 keeps 4 MB from root too
    if (!disk.mounted) GTEST_SKIP() << "SKIPPED: no loop device here; this case needs root";
    const std::string source = MakeTwoHours(disk.path, "film.m4a"), wav = disk.path + "/film.WAV";
    testfiles::Write(wav, "an older WAV the user keeps");

    uitest::Session session;
    session.answers = {IDYES};
    long lastSize = -1;
    auto grew = std::chrono::steady_clock::now();
    session.whileConverting = [&] {
        const long size = PartSize(disk.path);
        if (size > lastSize) {
            lastSize = size;
            grew = std::chrono::steady_clock::now();
        }
    };
    const auto started = std::chrono::steady_clock::now();
    session.Convert(source);
    ASSERT_EQ(session.boxes.size(), 2u);
    EXPECT_EQ(session.boxes[1], DiskFullMessage(wav));
    EXPECT_EQ(ReadAll(wav), "an older WAV the user keeps");
    EXPECT_EQ(Listing(disk.path), (std::set<std::string>{"film.m4a", "film.WAV", "lost+found"}));
    // Shown, not asserted: the machine's speed decides these.
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    std::printf("full disk: told %.2f s after the engine's file last grew, %.2f s after the start; %.1f MB written\n",
                seconds(session.boxTimes[1] - grew), seconds(session.boxTimes[1] - started), lastSize / 1e6);
}

// A FAT stick that fills up is said to be full, like any disk.
TEST_F(Engine, AFullFatStickIsSaidToBeFull) {
    SmallDisk disk(dir_, "fat", "8M");
    if (!disk.mounted) GTEST_SKIP() << "SKIPPED: no FAT disk could be mounted here (fusefat)";
    const std::string source = disk.path + "/clip.m4a", wav = disk.path + "/clip.WAV";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=120 -c:a aac "
                           "-b:a 32k -ac 2 '" + source + "'").c_str()), 0);
    uitest::Session session;
    session.Convert(source);
    EXPECT_EQ(session.boxes, (std::vector<std::string>{DiskFullMessage(wav)}));
    EXPECT_EQ(Listing(disk.path), (std::set<std::string>{"clip.m4a"}));
}

// What a failure is, is judged before where it happened: a source without
// sound says so on a nearly full disk, and a disk full only for users who are
// not root takes a WAV that root's reserve holds.
TEST_F(Engine, ASourceWithoutSoundIsToldSoOnANearlyFullDisk) {
    struct Case {
        const char* name;
        const char* kind;
        bool sound;
        bool onlyRootsReserveLeft;  // else 64 KiB left
        std::string message;        // or saved
    } const cases[] = {
        {"no sound, 64 KiB left", "tmpfs", false, false, NoSound(IDS_NO_SOUND_TRACK, "clip.mp4")},
        {"no sound, only root's reserve left", "ext4", false, true, NoSound(IDS_NO_SOUND_TRACK, "clip.mp4")},
        {"sound, only root's reserve left", "ext4", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onlyRootsReserveLeft && geteuid() != 0) continue;
        testfiles::Empty(dir_);
        SmallDisk disk(dir_, c.kind, "16M");
        if (!disk.mounted) GTEST_SKIP() << "SKIPPED: no small disk could be mounted here; these cases need root";
        const std::string source = disk.path + "/clip.mp4";
        if (c.sound) {
            testfiles::Write(source, ReadAll(Mp4()));
        } else {
            ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -c:v mpeg4 "
                                   "-an '" + source + "'").c_str()), 0);
        }
        if (c.onlyRootsReserveLeft) {
            disk.FillAsAUser();
        } else {
            disk.FillLeaving(64 << 10);
        }
        uitest::Session session;
        session.Convert(source);
        if (!c.message.empty()) {
            EXPECT_EQ(session.boxes, (std::vector<std::string>{c.message}));
            EXPECT_FALSE(std::filesystem::exists(disk.path + "/clip.WAV"));
        } else {
            EXPECT_TRUE(session.boxes.empty()) << session.boxes[0];
            EXPECT_TRUE(IsFinishedWav(disk.path + "/clip.WAV"));
        }
    }
}

// A limit on the size of a file (here the process's, as ulimit -f sets it)
// fails the engine's writes instead of ending the program: a plain write
// failure, and nothing changed.
TEST_F(Engine, AFileSizeLimitIsAWriteFailure) {
    const std::string source = dir_ + "/ten.m4a", wav = dir_ + "/ten.WAV";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -c:a aac "
                           "-ac 2 '" + source + "'").c_str()), 0);  // a WAV of 1.7 MB
    testfiles::Write(wav, "an older WAV the user keeps");
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    uitest::Session session;
    session.answers = {IDYES};
    session.Convert(source);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(session.boxes, (std::vector<std::string>{"\"ten.WAV\" already exists.\n\nDo you want to replace it?",
                                                       "The sound track could not be written completely to \"" + wav +
                                                           "\".\n\nNo file was changed."}));
    EXPECT_EQ(ReadAll(wav), "an older WAV the user keeps");
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"ten.m4a", "ten.WAV"}));
}

// A replaced WAV's mode, group, extended attributes and access list stay with
// the new one.
TEST_F(Engine, AReplacedWavKeepsItsModeGroupAttributesAndAccessList) {
    if (geteuid() != 0) GTEST_SKIP() << "SKIPPED: needs root, to mount a disk and give a file another group";
    SmallDisk disk(dir_, "ext4", "16M");
    if (!disk.mounted) GTEST_SKIP() << "SKIPPED: no loop device here";
    const group* audio = getgrnam("audio");
    const gid_t gid = audio ? audio->gr_gid : 29;
    // An access list as the kernel keeps it: the owner rw, user 65534 rw, the
    // group r, the mask rw, others r.
    std::string acl = Le(2, 4);
    for (auto [tag, perm, id] : {std::tuple{1, 6, ~0u}, {2, 6, 65534u}, {4, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}}) {
        acl += Le(tag, 2) + Le(perm, 2) + Le(id, 4);
    }
    struct Case {
        const char* name;
        mode_t mode;
        bool attributes;
        const char* question;
    } const cases[] = {
        {"shared with a group", 0664, true, "\"clip.WAV\" already exists.\n\nDo you want to replace it?"},
    };
    const std::string video = ReadAll(Mp4());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = disk.path + "/clip.WAV";
        std::filesystem::remove(wav);
        testfiles::Write(disk.path + "/clip.mp4", video);
        testfiles::Write(wav, "an older WAV");
        ASSERT_EQ(chown(wav.c_str(), 0, gid), 0);
        if (c.attributes) {
            ASSERT_EQ(setxattr(wav.c_str(), "user.origin", "kept", 4, 0), 0);
            ASSERT_EQ(setxattr(wav.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
        }
        ASSERT_EQ(chmod(wav.c_str(), c.mode), 0);
        uitest::Session session;
        session.answers = {IDYES};
        session.Convert(disk.path + "/clip.mp4");
        EXPECT_EQ(session.boxes, (std::vector<std::string>{c.question}));
        ASSERT_TRUE(IsFinishedWav(wav));
        struct stat st {};
        ASSERT_EQ(stat(wav.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_gid, gid);
        if (c.attributes) {
            char value[64] = {};
            EXPECT_EQ(getxattr(wav.c_str(), "user.origin", value, sizeof value), 4);
            EXPECT_STREQ(value, "kept");
            std::string kept(256, '\0');
            const ssize_t length = getxattr(wav.c_str(), "system.posix_acl_access", kept.data(), kept.size());
            ASSERT_GT(length, 0);
            EXPECT_EQ(kept.substr(0, static_cast<std::size_t>(length)), acl);
        }
    }
}

// Stand-in sound servers: a listening socket at each path, which takes every
// connection, counts it and closes it, so that a client fails at once.
class SoundServers {
public:
    explicit SoundServers(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
            EXPECT_EQ(listen(fd, 16), 0) << path;
            sockets_.push_back(fd);
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                std::vector<pollfd> fds;
                for (int fd : sockets_) fds.push_back({fd, POLLIN, 0});
                if (poll(fds.data(), fds.size(), 20) > 0) AcceptAll();
            }
        });
    }
    ~SoundServers() {
        Stop();
        for (int fd : sockets_) close(fd);
    }
    // The connections made so far, those still waiting to be taken included.
    int Connections() {
        Stop();
        AcceptAll();
        return connections_;
    }

private:
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void AcceptAll() {
        for (int fd : sockets_) {
            for (int client; (client = accept(fd, nullptr, nullptr)) >= 0;) {
                ++connections_;
                close(client);
            }
        }
    }
    std::vector<int> sockets_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// Environment variables set for a test's length (an empty value unsets one).
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old) setenv(name.c_str(), old->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A conversion writes its WAV and nothing else: it connects to no sound server
// (stand-ins listen where PulseAudio's and PipeWire's clients look for theirs)
// and leaves the home folder as it found it.
TEST_F(Engine, AConversionConnectsToNoSoundServerAndLeavesHomeAlone) {
    const std::string source = Mp4();
    const std::string home = dir_ + "/home", runtime = dir_ + "/run";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((runtime + "/pulse").c_str(), 0700), 0);
    SoundServers servers({runtime + "/pulse/native", runtime + "/pipewire-0"});
    ScopedEnvironment environment({{"HOME", home},
                                   {"XDG_RUNTIME_DIR", runtime},
                                   {"PULSE_SERVER", "unix:" + runtime + "/pulse/native"},
                                   {"XDG_CONFIG_HOME", ""},
                                   {"XDG_CACHE_HOME", ""},
                                   {"XDG_DATA_HOME", ""}});
    uitest::Session session;
    session.Run([&](CSonelleDlg& dialog) { StartConversion(dialog, source.c_str()); });
    EXPECT_EQ(session.result, IDOK);
    EXPECT_TRUE(session.boxes.empty());
    EXPECT_TRUE(IsFinishedWav(dir_ + "/clip.WAV"));
    EXPECT_EQ(servers.Connections(), 0);
    EXPECT_EQ(Listing(home), std::set<std::string>{});
}

// Threads that spin until the test ends, one for each core: a machine with no
// time to spare.
class BusyMachine {
public:
    BusyMachine() {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                unsigned long spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) ++spins;
                sink_ += spins;
            });
        }
    }
    ~BusyMachine() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> sink_{0};
    std::vector<std::thread> threads_;
};

// The watch gives way to the engine, yet on a machine whose every core is
// taken it is not starved: the bar steps once a second, and Cancel ends the
// run within a second.
TEST_F(Engine, OnAFullyLoadedMachineTheBarStepsEachSecondAndCancelEndsTheRunAtOnce) {
    const std::string source = dir_ + "/long.m4a";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 "
                           "-c:a aac -ac 2 '" + source + "'").c_str()),
              0);
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, int>> steps;  // each new position of the bar, and when
    Clock::time_point cancelled{};
    BusyMachine busy;
    uitest::Session session;
    session.whileConverting = [&] {
        auto* window = static_cast<CSonelleDlg*>(g_conversion.mainWindow.load());
        const int position = window ? static_cast<int>(window->m_progress.GetPos()) : 0;
        if (steps.empty() || steps.back().second != position) steps.push_back({Clock::now(), position});
    };
    session.cancelWhen = [&] {
        if (steps.back().second < 3) return false;
        cancelled = Clock::now();
        return true;
    };
    session.Run([&](CSonelleDlg& dialog) { StartConversion(dialog, source.c_str()); });
    const Clock::time_point ended = Clock::now();

    EXPECT_EQ(session.result, IDOK);
    EXPECT_TRUE(session.boxes.empty());
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"long.m4a"});  // a cancel leaves nothing
    std::vector<int> positions;
    for (const auto& step : steps) positions.push_back(step.second);
    ASSERT_EQ(positions, (std::vector<int>{0, 1, 2, 3}));
    // A second a step and a cancel at once are what a starved watch misses by
    // seconds (the idle class: 3.7 s to end); the bounds leave room for a
    // machine that is also running other tests, and for the sanitizers.
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const double gap = std::chrono::duration<double>(steps[i].first - steps[i - 1].first).count();
        std::printf("step to %d after %.2f s\n", steps[i].second, gap);
        EXPECT_LT(gap, 2.5) << "before position " << steps[i].second;
    }
    const double ending = std::chrono::duration<double>(ended - cancelled).count();
    std::printf("cancel ended the run after %.2f s\n", ending);
    EXPECT_LT(ending, 3.0);
}

}  // namespace
