// The real engine converting media made here with ffmpeg, driven through the
// real window and file dialog: formats, bad inputs, awkward names, and the
// output that is the source itself or already exists.
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "app_driver.h"

namespace {

const char* const kConvertError = "There is an Error in Attempting to Convert this File to WAV";

struct WavInfo {
    int format = 0, channels = 0, rate = 0, bits = 0;
    double seconds = 0;
};

std::uint32_t Le(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

WavInfo ReadWav(const std::string& path) {
    WavInfo info;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) return info;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = Le(b + at + 4, 4);
        if (!bytes.compare(at, 4, "fmt ")) {
            info.format = static_cast<int>(Le(b + at + 8, 2));
            info.channels = static_cast<int>(Le(b + at + 10, 2));
            info.rate = static_cast<int>(Le(b + at + 12, 4));
            info.bits = static_cast<int>(Le(b + at + 22, 2));
        } else if (!bytes.compare(at, 4, "data") && info.channels && info.bits) {
            info.seconds = static_cast<double>(size) / (info.channels * info.bits / 8) / info.rate;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return info;
}

std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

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
        WavInfo wav = ReadWav(dir_ + "/" + stem + ".WAV");
        EXPECT_EQ(wav.format, 1);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_NEAR(wav.seconds, 3.0, 0.06);  // within a few codec frames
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
    EXPECT_NEAR(ReadWav(dir_ + "/minute.WAV").seconds, 60.0, 1024.0 / 48000);
}

TEST_F(Engine, BadInputsAreReportedAndLeaveNoOutput) {
    struct Case {
        const char* name;
        std::function<std::string(Engine&)> make;
        bool removeAfterPick;
    } const cases[] = {
        {"missing file", [](Engine& e) { return e.Mp4(); }, true},
        {"text file",
         [](Engine& e) {
             std::ofstream(e.dir_ + "/notes.txt") << "not a video\n";
             return e.dir_ + "/notes.txt";
         },
         false},
        {"zero-byte file",
         [](Engine& e) {
             std::ofstream(e.dir_ + "/empty.mp4");
             return e.dir_ + "/empty.mp4";
         },
         false},
        {"truncated file",
         [](Engine& e) {
             std::string whole = ReadAll(e.Mp4());
             std::ofstream(e.dir_ + "/cut.mp4", std::ios::binary) << whole.substr(0, 2000);
             return e.dir_ + "/cut.mp4";
         },
         false},
        {"video without sound", [](Engine& e) { return e.Make("silent.mp4", "-an", "-c:v mpeg4"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = c.make(*this);
        std::string output = source.substr(0, source.rfind('.')) + ".WAV";
        uitest::Session session;
        session.Convert(source, [&] {
            if (c.removeAfterPick) unlink(source.c_str());
        });
        EXPECT_EQ((std::vector<std::string>{kConvertError}), session.boxes);
        EXPECT_EQ((std::vector<bool>{false}), session.boxHadOwner);
        EXPECT_EQ(session.result, IDCANCEL);  // the window stayed open until Cancel
        EXPECT_NE(access(output.c_str(), F_OK), 0) << output;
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
        uitest::AnswerFileDialog(dir_ + "/notes.txt");
        uitest::Click(GetDlgItem(dialog.m_hWnd, IDOK));
        HWND h = dialog.m_hWnd;
        again.Later([&, h] {
            if (session.boxes.empty() || g_conversion.busy || !IsWindowEnabled(h)) return false;
            uitest::AnswerFileDialog(good);
            uitest::Click(GetDlgItem(h, IDOK));
            return true;
        });
    });
    EXPECT_EQ((std::vector<std::string>{kConvertError}), session.boxes);
    EXPECT_EQ(session.result, IDOK);
    EXPECT_EQ(ReadWav(dir_ + "/clip.WAV").channels, 2);
}

TEST_F(Engine, AnOutputThatCannotBeWrittenIsAFailureAndIsLeftAlone) {
    std::string source = Mp4();
    ASSERT_EQ(mkdir((dir_ + "/clip.WAV").c_str(), 0755), 0);  // even root cannot write a file there
    uitest::Session session;
    session.answers = {IDYES};
    session.Convert(source);
    ASSERT_EQ(session.boxes.size(), 2u);
    EXPECT_EQ(session.boxes[1], kConvertError);
    struct stat st {};
    EXPECT_EQ(stat((dir_ + "/clip.WAV").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Quotes, backslashes and the chain's own punctuation stay part of the file name.
TEST_F(Engine, AnyFileNameConvertsBesideItselfAndNowhereElse) {
    const char* const names[] = {
        "we\"ird' \\{x},a:b=c#d é",
        "a\"}:standard{access=file,mux=wav,dst=\"EVIL",
    };
    // A chain that an injected name rewrote would write relative to the current
    // folder: run in an empty one of our own and check that it stays empty.
    char previous[4096], cwd[] = "/tmp/sonelle-cwd-XXXXXX";
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_NE(mkdtemp(cwd), nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string source = dir_ + "/" + name + ".mp4";
        ASSERT_EQ(rename(Mp4().c_str(), source.c_str()), 0);
        uitest::Session session;
        session.Convert(source);
        EXPECT_EQ(session.result, IDOK);
        EXPECT_EQ(ReadWav(dir_ + "/" + name + ".WAV").rate, 44100);
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{std::string(name) + ".mp4", std::string(name) + ".WAV"}));
        unlink(source.c_str());
        unlink((dir_ + "/" + name + ".WAV").c_str());
    }
    EXPECT_TRUE(Listing(cwd).empty());
    ASSERT_EQ(chdir(previous), 0);
    rmdir(cwd);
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
    EXPECT_NEAR(ReadWav(dir_ + "/clip.WAV").seconds, 3.0, 0.06);
}

}  // namespace
