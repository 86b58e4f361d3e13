// The conversion start and worker against a stand-in engine and a clock that
// the test moves: path splitting, every failed start, the worker's pacing,
// cancels, clock jumps and a conversion that writes nothing.
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>
#include <thread>
#include <vlc/vlc.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "DeclaredLength.h"
#include "GuardedText.h"
#include "PathLimits.h"
#include "WavFile.h"
#include "WavNotice.h"
#include "app_driver.h"
#include "fake_vlc.h"
#include "files.h"
#include "resource.h"

namespace {

std::atomic<std::int32_t> g_clock{1000};
std::atomic<std::uint64_t> g_clockReads{0};

}  // namespace

// The clock the worker reads: the test's own. Its readings are counted, so that
// a test knows when the worker has made a pass with the time it set.
std::int32_t SecondsOfDay() {
    g_clockReads.fetch_add(1);
    return g_clock.load();
}

namespace {

using testfiles::kSep;
using testfiles::Listing;
using testfiles::ReadAll;

void Touch(const std::string& path, const std::string& content = "video") { testfiles::Write(path, content); }

class Conversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { uitest::StartUi(); }
    void SetUp() override {
        g_fake.Reset();
        g_conversion.busy = 0;
        g_conversion.cancelRequested = 0;
        g_conversion.engine = nullptr;
        g_conversion.player = nullptr;
        dir_ = testfiles::MakeDir("sonelle-test");
    }
    void TearDown() override { testfiles::Remove(dir_); }
    std::string dir_;
};

// ---- path splitting -------------------------------------------------------------

TEST(SplitPath, SplitsTheLastComponentOnly) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } const cases[] = {
        {"/Videos/clip.mp4", "/Videos/", "clip", "mp4"},
        {"/Videos/clip", "/Videos/", "clip", ""},
        {"/Videos/clip.tar.gz", "/Videos/", "clip.tar", "gz"},
        {"/v/my.videos/clip", "/v/my.videos/", "clip", ""},  // a dot in a folder is no extension
        {"clip.mp4", "", "clip", "mp4"},
        {".mp4", "", ".mp4", ""},                 // index 0 is never examined
        {"/clip.mp4", "", "/clip", "mp4"},        // nor for the separator
        {"", "", "", ""},
        {"/Videos/.mp4", "/Videos/", "", "mp4"},
        {"/v/clip.abcdefghijkl", "/v/", "clip", "abcdefghi"},  // the extension alone is cut silently
#ifdef _WIN32
        // Windows separates folders with '\\' as well as '/'.
        {"C:\\Videos\\clip.mp4", "C:\\Videos\\", "clip", "mp4"},
        {"C:\\v\\my.videos\\clip", "C:\\v\\my.videos\\", "clip", ""},
        {"C:/Videos/clip.mp4", "C:/Videos/", "clip", "mp4"},
        {"C:\\v/w\\clip.tar.gz", "C:\\v/w\\", "clip.tar", "gz"},
        {"\\\\server\\share\\clip.mkv", "\\\\server\\share\\", "clip", "mkv"},
        {"\\clip.mp4", "", "\\clip", "mp4"},
#else
        {"C:\\Videos\\clip.mp4", "", "C:\\Videos\\clip", "mp4"},  // a backslash is a file-name character
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        GuardedText folder(200), name(100), extension(10);
        EXPECT_EQ(SplitPath(c.path, folder, name, extension), 0);
        EXPECT_STREQ(folder.storage, c.folder);
        EXPECT_STREQ(name.storage, c.name);
        EXPECT_STREQ(extension.storage, c.extension);
    }
}

TEST(SplitPath, ReportsAFolderOrNameThatDoesNotFit) {
    const std::string name(255, 'n'), folder = "/" + std::string(255, 'f') + "/";
    for (const auto& [path, result] : std::vector<std::pair<std::string, int>>{
             {folder + name + ".mp4", 0}, {folder + name + "n.mp4", 1}, {folder + "n" + folder + "clip.mp4", 1}}) {
        SCOPED_TRACE(path.size());
        GuardedText folderPart(static_cast<std::uint32_t>(folder.size() + 1)), namePart(256), extension(10);
        EXPECT_EQ(SplitPath(path.c_str(), folderPart, namePart, extension), result);
    }
}

// Every name and path the disks take passes; what they cannot hold is said,
// with the part that is too long and its limit, in the platform's own units.
TEST(LengthProblem, PassesWhatTheDisksTakeAndNamesThePartThatIsTooLong) {
    std::string japanese60, japanese252;  // 3 bytes each in UTF-8
    for (int i = 0; i < 60; ++i) japanese60 += "\xe3\x81\x82";
    for (int i = 0; i < 252; ++i) japanese252 += "\xe3\x81\x82";
    const std::string folder = std::string(kSep) + "v" + kSep;
    std::string deep;  // a path of about 4,000 characters in folders of 200
    for (int i = 0; i < 20; ++i) deep += kSep + std::string(200, 'd');
#ifdef _WIN32
    const std::string drive = "C:";
    const std::string kName = "a name may be at most 251 characters long.";
    const std::string kEngine = "at most 259 characters";
    std::string deeper;
    for (int i = 0; i < 170; ++i) deeper += kSep + std::string(200, 'd');
    const std::string kPath = "may be at most 32760 characters long.";
    const std::string kLongestNameWithFolder = kEngine;
#else
    const std::string drive;
    const std::string kName = "a name may be at most 251 bytes long";
    const std::string kEngine = "(no engine limit here)";
    const std::string deeper = deep + deep;
    const std::string kPath = "may be at most 4095 bytes long";
    const std::string kLongestNameWithFolder;
#endif
    struct Case {
        std::string path;
        std::string says;  // empty: it passes
    } const cases[] = {
        {drive + folder + std::string(150, 'a') + ".mp4", ""},
        {drive + folder + japanese60 + ".mp4", ""},
        // Its WAV's name is 255 long; on Windows its path is past what the engine opens.
        {drive + folder + std::string(251, 'n') + ".mp4", kLongestNameWithFolder},
        {drive + folder + std::string(252, 'n') + ".mp4", kName},
        {drive + folder + std::string(252, 'n'), kName},
        {drive + folder + japanese252 + ".mkv", kName},
#ifdef _WIN32
        {drive + kSep + std::string(200, 'd') + kSep + japanese60 + ".mp4", kEngine},
        {drive + deep + kSep + "clip.mp4", kEngine},
#else
        {deep + kSep + "clip.mp4", ""},
        // The longest path, and one past it; the WAV's path is as long.
        {deep + kSep + std::string(kLongestPath - deep.size() - 5, 'c') + ".mp4", ""},
        {deep + kSep + std::string(kLongestPath - deep.size() - 4, 'c') + ".mp4", kPath},
        {deep + kSep + std::string(kLongestPath - deep.size() - 3, 'c') + ".m", kPath},
#endif
        {drive + deeper + kSep + "clip.mp4", kPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        const std::string problem = LengthProblem(c.path);
        if (c.says.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            // The program's own words first, then why.
            EXPECT_EQ(problem.substr(0, problem.find('\n')), "Error Obtaining Complete File Name");
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        }
    }
}

// ---- the word of where a WAV went ------------------------------------------------

bool IsWholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The notice names the file and its folder; what does not fit the notice's
// fields (255 bytes of text) is cut in the middle of the name, which keeps its
// extension, and at the front of the folder, which keeps its last part, and
// never inside a letter.
TEST(SavedWavNotice, NamesTheFileAndItsFolderWithinTheNoticesFields) {
    const std::string longName = std::string(240, 'n') + ".WAV";
    std::string kana, deepFolder;
    for (int i = 0; i < 90; ++i) kana += "\xe3\x81\x82";  // 90 Japanese letters, 3 bytes each
    for (int i = 0; i < 40; ++i) deepFolder += kSep + "folder" + std::to_string(i);
    struct Case {
        const char* what;
        std::string path;
        std::string text;  // exactly, or empty: cut, checked by its parts
        std::string nameEnd, folderEnd;
    } const cases[] = {
        {"a short path", kSep + "home" + kSep + "me" + kSep + "holiday.WAV",
         "holiday.WAV\nin " + kSep + "home" + kSep + "me", "", ""},
        {"a file at the top", kSep + "clip.WAV", "clip.WAV\nin " + kSep, "", ""},
        {"a long name", kSep + "videos" + kSep + longName, "", ".WAV", kSep + "videos"},
        {"a long folder", deepFolder + kSep + "clip.WAV", "", "clip.WAV", kSep + "folder39"},
        {"Japanese name and folder", kSep + kana + kSep + kana + ".WAV", "", ".WAV", "\xe3\x81\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WavNoticeText notice = SavedWavNotice(c.path.c_str());
        EXPECT_EQ(notice.title, "Sound track saved");
        EXPECT_LE(notice.text.size(), 255u);
        EXPECT_TRUE(IsWholeUtf8(notice.text));
        if (!c.text.empty()) {
            EXPECT_EQ(notice.text, c.text);
            continue;
        }
        const std::size_t lineBreak = notice.text.find("\nin ");
        ASSERT_NE(lineBreak, std::string::npos);
        const std::string name = notice.text.substr(0, lineBreak), folder = notice.text.substr(lineBreak + 4);
        EXPECT_TRUE(EndsWith(name, c.nameEnd)) << name;
        EXPECT_TRUE(EndsWith(folder, c.folderEnd)) << folder;
        EXPECT_GE(notice.text.size(), 240u);  // cut to fit, not emptied
    }
}

// The list after several videos names each video once: a reason that names it
// already stands alone, and two videos of one name in two folders are told
// apart by their paths.
TEST(FailedVideos, NameEachVideoOnceAndTellTwoOfOneNameApart) {
    const std::string first = LoadMessage(IDS_CONVERT_ERROR);
    const std::string a = kSep + "a" + kSep + "holiday.mp4", b = kSep + "b" + kSep + "holiday.mp4";
    const std::string silent = kSep + "v" + kSep + "no sound.mp4";
    const std::string noSound = LoadMessage(IDS_NO_SOUND_TRACK, {first, "no sound.mp4"});
    const std::string list = FailedVideosMessage(
        {{silent, noSound}, {a, first + "\n\nIt cannot be read."}, {b, first + "\n\nIt cannot be read."},
         {kSep + "v" + kSep + "clip.mp4", "It is gone."}},
        6);
    const auto count = [&list](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = list.find(text); at != std::string::npos; at = list.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\"no sound.mp4\""), 1u) << list;
    EXPECT_EQ(count("\"" + a + "\": It cannot be read."), 1u) << list;
    EXPECT_EQ(count("\"" + b + "\": It cannot be read."), 1u) << list;
    EXPECT_EQ(count("\"clip.mp4\": It is gone."), 1u) << list;
    EXPECT_EQ(count(first), 0u) << list;  // the first line of each is left out
}

// ---- the start -------------------------------------------------------------------

TEST_F(Conversion, StartSetsTheEngineUpWithTheChainOnInstanceAndMedia) {
#ifdef _WIN32
    const std::string name = "we'ird {x},a=b#d é";  // '"', '\\' and ':' are no name characters there
#else
    const std::string name = "we\"ird' \\{x},a:b=c#d é";
#endif
    const std::string source = dir_ + kSep + name + ".mp4";
    Touch(source);
    g_fake.writeWavOnStop = true;
    uitest::Session session;
    uitest::Driver canceller;
    std::set<std::string> whileBusy;
    session.Run([&](CSonelleDlg& dialog) {
        uitest::AnswerFileDialog(canceller, source);
        uitest::Click(GetDlgItem(dialog.m_hWnd, IDOK));
        HWND h = dialog.m_hWnd;
        // The stand-in plays for ever: Cancel stops it, and the window then closes.
        canceller.Later([h, this, &whileBusy] {
            if (g_conversion.busy == 0) return false;
            whileBusy = Listing(dir_);
            uitest::Click(GetDlgItem(h, IDCANCEL));
            return true;
        });
    });
    // The engine writes a new file in a hidden folder of its own beside the
    // output, never the output itself.
    const std::string written = g_fake.destination;
    const std::string file = kSep + std::string("sound.WAV.part");
    ASSERT_GT(written.size(), file.size()) << written;
    EXPECT_EQ(written.substr(written.size() - file.size()), file);
    ASSERT_EQ(whileBusy.erase(name + ".mp4"), 1u);
    ASSERT_EQ(whileBusy.size(), 1u);
    const std::string folder = *whileBusy.begin();
    EXPECT_EQ(folder.rfind(".sonelle-", 0), 0u) << folder;
    EXPECT_EQ(folder.size(), 17u) << folder;
    std::string escaped;
    for (char c : written) {
        if (c == '"' || c == '\'' || c == '\\') escaped += '\\';
        escaped += c;
    }
    const std::string chain =
        "#transcode{acodec=fl32,channels=2,samplerate=44100}:transcode{acodec=s16l,channels=2,samplerate=44100}"
        ":standard{access=file,mux=wav,dst=\"" + escaped + "\"}";
    EXPECT_EQ((std::vector<std::string>{"-I", "dummy", "--ignore-config", "--plugin-path=./plugins", "--sout", chain,
                                        "--audio-resampler=soxr", "--soxr-resampler-quality=3", "--codec=avcodec,any",
                                        "--avi-index=1", "--aout=adummy"}),
              g_fake.arguments);
    EXPECT_EQ(g_fake.mediaPath, source);
    EXPECT_EQ((std::vector<std::string>{":sout=" + chain, ":no-sout-video", ":no-sout-all"}), g_fake.mediaOptions);
    EXPECT_STREQ(g_conversion.output.Path(), (dir_ + kSep + name + ".WAV").c_str());
    // Cancelled: what the engine wrote is gone, and nothing took the output name.
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{name + ".mp4"}));
    EXPECT_EQ(session.result, IDOK);
    EXPECT_EQ(g_fake.instancesAlive, 0);
    EXPECT_EQ(g_fake.playersAlive, 0);
}

TEST_F(Conversion, EachFailedStartShowsItsMessageAndLeavesTheWindowIdle) {
    const std::string source = dir_ + kSep + "clip.mp4";
    Touch(source);
    struct Case {
        const char* name;
        bool FakeEngine::*fail;
        const char* message;
    } const cases[] = {
        {"instance", &FakeEngine::failInstance, "Failed Instance"},
        {"player", &FakeEngine::failPlayer, "Failed Player"},
        {"media", &FakeEngine::failMedia, "Failed Path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fake.Reset();
        g_fake.*(c.fail) = true;
        uitest::Session session;
        session.Convert(source);
        EXPECT_EQ((std::vector<std::string>{c.message}), session.boxes);
        EXPECT_EQ((std::vector<bool>{true}), session.boxHadOwner);
        EXPECT_EQ(session.result, IDCANCEL);  // still open and idle: Cancel closed it
        EXPECT_EQ(g_conversion.busy, 0);
        EXPECT_EQ(g_conversion.engine.load(), nullptr);
        EXPECT_EQ(g_conversion.player.load(), nullptr);
        EXPECT_EQ(g_fake.instancesAlive, 0);
        EXPECT_EQ(g_fake.playersAlive, 0);
    }
}

// An engine that lacks an option fails the instance on it: one without the
// soxr resampler gets the other arguments and the conversion runs (until
// cancelled: this clock stands still), one refusing an argument that every
// conversion needs still fails with the message.
TEST_F(Conversion, AnEngineWithoutSoxrIsStartedWithoutItsOptions) {
    const std::string source = dir_ + kSep + "clip.mp4";
    Touch(source);
    struct Case {
        const char* refused;
        bool runs;
    } const cases[] = {
        {"--soxr-resampler-quality", true},
        {"--audio-resampler=soxr", true},
        {"--sout", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        g_fake.Reset();
        g_fake.refusedArgument = c.refused;
        uitest::Session session;
        bool ran = false;
        session.cancelWhen = [&] { return ran = true; };
        session.Convert(source);
        EXPECT_EQ(ran, c.runs);
        if (c.runs) {
            EXPECT_TRUE(session.boxes.empty());
            EXPECT_EQ(session.result, IDOK);
            ASSERT_EQ(g_fake.arguments.size(), 9u);
            EXPECT_EQ(g_fake.arguments[4], "--sout");
            EXPECT_EQ(g_fake.arguments[6], "--codec=avcodec,any");
            EXPECT_EQ(g_fake.arguments[7], "--avi-index=1");
            EXPECT_EQ(g_fake.arguments.back(), "--aout=adummy");
            for (const std::string& argument : g_fake.arguments) EXPECT_EQ(argument.find("soxr"), std::string::npos);
            EXPECT_EQ(g_fake.plays, 1);
        } else {
            EXPECT_EQ((std::vector<std::string>{"Failed Instance"}), session.boxes);
        }
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.mp4"}));
        EXPECT_EQ(g_fake.instancesAlive, 0);
    }
}

TEST_F(Conversion, NamesThatDoNotFitAreReportedBeforeTheEngineExists) {
    // Paths are made of folders no longer than the file system allows.
    auto makePath = [&](const std::vector<std::string>& parts) {
        std::string path = dir_;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            path += kSep + parts[i];
            std::filesystem::create_directory(path);
        }
        path += kSep + parts.back();
        Touch(path);
        return path;
    };
    std::string cyrillic126;  // 252 bytes: 126 Cyrillic letters are too many here
    for (int i = 0; i < 126; ++i) cyrillic126 += "\xd0\xb6";
    // What the message says after its first line: which part is too long, and
    // how long it may be.
    const std::string kName = "without its extension, a name may be at most 251 bytes long";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
#ifndef _WIN32
        // Names the disk holds whose WAV's name would be longer than 255 bytes.
        // (Windows' common dialog gives no path of MAX_PATH characters or more.)
        {{std::string(252, 'n')}, kName},
        {{std::string(253, 'n') + ".a"}, kName},
        {{cyrillic126 + ".a"}, kName},
#endif
    };
    for (const auto& [parts, says] : cases) {
        std::string path = makePath(parts);
        SCOPED_TRACE(path.size());
        g_fake.Reset();
        uitest::Session session;
        session.Convert(path);
        ASSERT_EQ(session.boxes.size(), 1u);
        // The program's own words first, then why.
        const std::string& box = session.boxes[0];
        EXPECT_EQ(box.substr(0, box.find('\n')), "Error Obtaining Complete File Name");
        EXPECT_NE(box.find(says), std::string::npos) << box;
        EXPECT_TRUE(g_fake.arguments.empty());
        EXPECT_EQ(g_conversion.busy, 0);
    }
}

// A name that Windows keeps for a device, by the part before its first dot.
TEST(DeviceNames, AreKnownWithAnyExtensionAndLetterCase) {
    struct Case {
        const char* name;
        bool reserved;
    } const cases[] = {
        {"CON", true},          {"con.WAV", true},       {"Con.tar.WAV", true}, {"CON .WAV", true},
        {"nul.WAV", true},      {"PRN.WAV", true},       {"aux", true},         {"COM1.WAV", true},
        {"lpt9.WAV", true},     {"COM0.WAV", false},     {"COM10.WAV", false},  {"LPT.WAV", false},
        {"CONSOLE.WAV", false}, {"xCON.WAV", false},     {".CON.WAV", false},   {"CO.WAV", false},
        {" CON.WAV", false},    {"clip.CON.WAV", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsReservedDeviceName(c.name), c.reserved);
    }
    EXPECT_NE(ReservedNameMessage("Videos/Con .tar.WAV").find("Windows keeps the name Con for a device"),
              std::string::npos);
}

// What can be known before converting is said then, and nothing is made.
TEST_F(Conversion, AnOlderWavThatCannotBeReplacedIsReportedBeforeTheEngineExists) {
    const std::string source = dir_ + kSep + "clip.mp4", older = dir_ + kSep + "clip.WAV";
    Touch(source);
    Touch(older, "an older WAV");
    // Read-only: Windows would refuse to replace it at the end.
    std::filesystem::permissions(older, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                            std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    uitest::Session session;
    session.Convert(source);
    ASSERT_EQ(session.boxes.size(), 1u);
    EXPECT_EQ(session.boxes[0].rfind("\"clip.WAV\" is read-only, so the sound track cannot be saved", 0), 0u)
        << session.boxes[0];
    EXPECT_TRUE(g_fake.arguments.empty());
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.mp4", "clip.WAV"}));
    EXPECT_EQ(ReadAll(older), "an older WAV");
    std::filesystem::permissions(older, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST_F(Conversion, ClickWhileBusyOrCancelledDialogChangesNothing) {
    bool dialogSeen = false;
    uitest::Session busy;
    busy.closeAfterFailure = false;
    busy.Run([&](CSonelleDlg& dialog) {
        // A file dialog opened by the busy click would hold the click up: this
        // watcher meets it, notes it and closes it.
        bool watching = true;
        uitest::Driver watcher;
        watcher.Later([&] {
            if (!watching) return true;
            if (uitest::native::FileDialogShown()) {
                dialogSeen = true;
                uitest::native::CancelFileDialog();
            }
            return false;
        });
        g_conversion.busy = 1;
        StartConversion(dialog);  // returns at once
        watching = false;
        g_conversion.busy = 0;
        uitest::AnswerFileDialog(watcher, "");  // the next click's dialog is cancelled
        StartConversion(dialog);
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_FALSE(dialogSeen);
    EXPECT_TRUE(busy.boxes.empty());
    EXPECT_TRUE(g_fake.arguments.empty());
    EXPECT_EQ(g_conversion.busy, 0);
}

// ---- the dialog keyboard ----------------------------------------------------------

// What a run of keys left before its last key: the focused control and the
// button that is the default (the one answering DLGC_DEFPUSHBUTTON).
struct KeyRun {
    int focused = 0;
    int defaultButton = 0;
};

// Presses `keys` ("Tab", "Enter", "Space", "Escape"; "Bar": the focus moved to
// the progress bar by WM_NEXTDLGCTL) in window `top`, each once the one before
// has been handled, as the window system posts them to the focused control.
void PressInTurn(uitest::Driver& driver, HWND top, const std::vector<std::string>& keys, std::size_t next,
                 KeyRun& run) {
    driver.Later([&driver, top, keys, next, &run] {
        if (next + 1 == keys.size()) {
            run.focused = GetDlgCtrlID(GetFocus());
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
                HWND button = GetDlgItem(top, id);
                if (button && (SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) run.defaultButton = id;
            }
        }
        const std::string& key = keys[next];
        if (key == "Bar") {
            SendMessageA(top, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(top, IDC_CONVERT_PROGRESS)), TRUE);
        } else {
            uitest::PressKey(top, key == "Tab"     ? VK_TAB
                                  : key == "Enter" ? VK_RETURN
                                  : key == "Space" ? VK_SPACE
                                                   : VK_ESCAPE);
        }
        if (next + 1 < keys.size()) PressInTurn(driver, top, keys, next + 1, run);
        return true;
    });
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The dialog keyboard of the Windows dialog manager, one table for both
// platforms: Enter gives the dialog's default id unless the focus is on the
// default button; a push button that the keyboard focuses is the default while
// it has it, and the default goes back when the focus moves on; Space presses
// the focused button; Escape cancels. At the start the focus is on Cancel.
TEST_F(Conversion, TheKeyboardFollowsTheDialogManager) {
    enum class Then { FileDialog, Closed };
    struct Case {
        const char* keys;
        int focused;        // before the last key
        int defaultButton;  // before the last key
        Then then;
    } const cases[] = {
        {"Enter", IDCANCEL, IDOK, Then::FileDialog},
        {"Space", IDCANCEL, IDOK, Then::Closed},
        {"Escape", IDCANCEL, IDOK, Then::Closed},
        {"Tab Enter", IDOK, IDOK, Then::FileDialog},
        {"Tab Space", IDOK, IDOK, Then::FileDialog},
        {"Tab Tab Enter", IDCANCEL, IDCANCEL, Then::Closed},
        {"Tab Tab Space", IDCANCEL, IDCANCEL, Then::Closed},
        {"Tab Tab Bar Enter", IDC_CONVERT_PROGRESS, IDOK, Then::FileDialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        KeyRun run;
        bool fileDialog = false, closedByTest = false;
        uitest::Session session;
        session.closeAfterFailure = false;
        uitest::Driver driver;
        session.Run([&](CSonelleDlg& dialog) {
            HWND h = dialog.m_hWnd;
            PressInTurn(driver, h, Words(c.keys), 0, run);
            // A file dialog is cancelled; then the window, idle again, is closed.
            driver.Later([&, h, deadline = uitest::Deadline()] {
                if (uitest::native::FileDialogShown()) {
                    fileDialog = true;
                    uitest::native::CancelFileDialog();
                    return false;
                }
                if (!fileDialog && !deadline.Passed()) return false;
                closedByTest = true;
                uitest::Click(GetDlgItem(h, IDCANCEL));
                return true;
            });
        });
        EXPECT_EQ(run.focused, c.focused);
        EXPECT_EQ(run.defaultButton, c.defaultButton);
        EXPECT_EQ(fileDialog, c.then == Then::FileDialog);
        EXPECT_EQ(closedByTest, c.then == Then::FileDialog);  // else the key closed it
        EXPECT_EQ(session.result, IDCANCEL);
    }

    // A Yes/No box: the focus starts on Yes, its default.
    struct BoxCase {
        const char* keys;
        int defaultButton;  // before the last key
        int answer;
    } const boxCases[] = {
        {"Enter", IDYES, IDYES},         {"Space", IDYES, IDYES},         {"Tab Enter", IDNO, IDNO},
        {"Tab Space", IDNO, IDNO},       {"Tab Tab Enter", IDYES, IDYES},
    };
    for (const BoxCase& c : boxCases) {
        SCOPED_TRACE(std::string("box: ") + c.keys);
        KeyRun run;
        uitest::Driver driver;
        driver.Later([&] {
            HWND box = uitest::FindBox("");
            if (!box) return false;
            PressInTurn(driver, box, Words(c.keys), 0, run);
            return true;
        });
        EXPECT_EQ(MessageBoxA(nullptr, "Replace it?", "", MB_YESNO), c.answer);
        EXPECT_EQ(run.defaultButton, c.defaultButton);
    }
}

// ---- the worker -------------------------------------------------------------------

// The window's messages, also those that a box's loop (shown for the worker by
// this thread) dispatches.
struct Recorder {
    static inline std::vector<LPARAM>* positions = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_CONVERT_PROGRESS && positions) positions->push_back(l);
        return DefWindowProcA(h, m, w, l);
    }
};

// Runs the worker on its own thread while the test moves the clock, and records
// what reaches the window.
class Worker : public Conversion {
protected:
    void SetUp() override {
        Conversion::SetUp();
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &Recorder::Proc;
            wc.lpszClassName = "WorkerRecorder";
            RegisterClassA(&wc);
            registered = true;
        }
        window_ = CreateWindowExA(0, "WorkerRecorder", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        dialog_.m_hWnd = window_;
        Recorder::positions = &positions;
        g_conversion.mainWindow = &dialog_;
        NewEngine();
        g_conversion.busy = 1;
        output_ = dir_ + kSep + "clip.WAV";
        g_fake.writeWavOnStop = true;
        g_clock = 1000;
    }
    // What a start makes of the engine: the instance, the player, and the media
    // attached to it.
    static void NewEngine() {
        g_conversion.engine = libvlc_new(0, nullptr);
        WatchWhatTheEngineSays(g_conversion.engine);
        g_conversion.player = libvlc_media_player_new(g_conversion.engine);
        g_conversion.media = libvlc_media_new_path(g_conversion.engine, "clip.mp4");
        libvlc_media_player_set_media(g_conversion.player, g_conversion.media);
    }
    // Nothing of the engine is left once the worker has ended.
    static void ExpectEngineGone() {
        EXPECT_EQ(g_fake.playersAlive, 0);
        EXPECT_EQ(g_fake.mediaAlive, 0);
        EXPECT_EQ(g_fake.instancesAlive, 0);
        EXPECT_EQ(g_conversion.media.load(), nullptr);
    }
    // What a start does for the output: looks at it and makes the engine's file.
    void PrepareOutput() {
        ASSERT_TRUE(g_conversion.output.Inspect(output_.c_str()));
        ASSERT_EQ(g_conversion.output.CreateTemporary(), FileError::None);
        g_fake.destination = g_conversion.output.TemporaryPath();
    }
    void TearDown() override {
        dialog_.m_hWnd = nullptr;
        Recorder::positions = nullptr;
        DestroyWindow(window_);
        Conversion::TearDown();
    }

    void Start() {
        PrepareOutput();
        answering_ = true;
        const int run = ++runs_;
        driver_.Later([this, run, seen = HWND{}]() mutable {
            if (run != runs_) return true;  // an earlier run's watcher
            if (HWND box = uitest::FindBox("")) {
                if (box != seen) {  // a box may still stand at the next step, after its click
                    boxes.push_back(uitest::TextOf(GetDlgItem(box, 0xFFFF)));
                    boxOwners.push_back(GetWindow(box, GW_OWNER));
                    seen = box;
                }
                uitest::Click(GetDlgItem(box, answer ? answer() : IDOK));
            }
            return !answering_;
        });
        finished_ = false;
        const std::uint64_t reads = g_clockReads;
        thread_ = std::thread([this] {
            ConversionWorker(nullptr);
            finished_ = true;
        });
        // The worker reads its start time right after play: the clock moves only after that.
        AwaitReads(reads + 1);
    }
    // Readies a run whose engine stops at once and writes a WAV, over an older
    // file of `older`'s bytes at the output name.
    void EndOverAnOlderFile(const std::string& older) {
        testfiles::Empty(dir_);
        g_fake.Reset();
        Rearm();
        g_conversion.busy = 1;
        boxes.clear();
        Touch(output_, older);
        g_fake.playing = 0;
        g_fake.writeWavOnStop = true;
    }
    // Readies a new run of the worker within one test.
    void Rearm() {
        g_conversion.cancelRequested = 0;
        if (!g_conversion.engine) NewEngine();
        g_clock = 1000;
        positions.clear();
        done = 0;
    }
    // Moves the clock and lets the worker make `passes` whole passes with the new time.
    void Tick(int seconds = 1, int passes = 1) {
        g_clock += seconds;
        // Every reading counted after this one sees the new time; a pass is
        // whole once the next pass has read the clock.
        AwaitReads(g_clockReads + passes + 1);
    }
    void Finish() {
        uitest::Deadline deadline;
        while (!finished_ && !deadline.Passed()) Record();
        if (!finished_) {
            ADD_FAILURE() << "the worker never ended";
            g_conversion.cancelRequested = 1;
        }
        thread_.join();
        answering_ = false;
        Record();
    }

    // Waits for the worker's `count`-th clock reading (or its end), recording what
    // reaches the window meanwhile.
    void AwaitReads(std::uint64_t count) {
        uitest::Deadline deadline;
        while (g_clockReads < count && !finished_ && !deadline.Passed()) Record();
        EXPECT_TRUE(g_clockReads >= count || finished_) << "the worker stopped reading the clock";
        Record();
    }
    // Takes everything queued: the worker's posts are recorded, the rest dispatched.
    void Record() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == window_ && msg.message == WM_CONVERT_PROGRESS) {
                positions.push_back(msg.lParam);
            } else if (msg.hwnd == window_ && msg.message == WM_CONVERT_DONE) {
                ++done;
            } else {
                DispatchMessageA(&msg);
            }
        }
        Sleep(1);
    }

    std::vector<LPARAM> positions;
    int done = 0;
    std::vector<std::string> boxes;
    std::vector<HWND> boxOwners;
    // The button that answers each box, chosen when it is shown; OK when unset.
    std::function<int()> answer;
    CSonelleDlg dialog_;
    HWND window_ = nullptr;
    std::string output_;

private:
    uitest::Driver driver_;
    std::thread thread_;
    std::atomic<bool> answering_{false};
    std::atomic<bool> finished_{false};
    int runs_ = 0;
};

TEST_F(Worker, AnEarlyEndIsWatchedForSixSeconds) {
    g_fake.playing = 0;  // stops at once: the player is not asked before six seconds
    Start();
    for (int i = 0; i < 6; ++i) Tick();
    Finish();
    EXPECT_EQ((std::vector<LPARAM>{1, 2, 3, 4, 5}), positions);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(g_fake.stops, 1);
    ExpectEngineGone();
    EXPECT_EQ(g_conversion.player.load(), nullptr);
    EXPECT_EQ(g_conversion.engine.load(), nullptr);
    EXPECT_EQ(g_conversion.busy, 1);  // the window closes now
}

// In a run of several, a later video's worker ends as soon as the engine says
// that playback began and has stopped, or that it ended: no clock second
// passes. Without that word, or for the first video, the five seconds hold.
TEST_F(Worker, ALaterVideoOfARunEndsOnTheEnginesWord) {
    struct Case {
        const char* name;
        bool later;
        std::vector<int> events;
        int ticks;  // clock seconds the worker needs to end
    } const cases[] = {
        {"began, then not playing", true, {libvlc_MediaPlayerPlaying}, 0},
        {"the end reached", true, {libvlc_MediaPlayerEndReached}, 0},
        {"an error", true, {libvlc_MediaPlayerEncounteredError}, 0},
        {"not playing, nothing said", true, {}, 6},
        {"the first video", false, {libvlc_MediaPlayerPlaying, libvlc_MediaPlayerEndReached}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndOverAnOlderFile("older");
        g_fake.eventsOnPlay = c.events;
        g_conversion.endOnEngineEvent = c.later;
        Start();
        for (int i = 0; i < c.ticks; ++i) Tick();
        Finish();
        EXPECT_EQ(positions.size(), static_cast<std::size_t>(c.ticks > 0 ? c.ticks - 1 : 0));
        EXPECT_EQ(done, 1);
        EXPECT_EQ(g_fake.stops, 1);
        EXPECT_EQ(g_conversion.player.load(), nullptr);
        EXPECT_EQ(ReadAll(output_).size(), 48u);  // the WAV saved over the older file
    }
    g_conversion.endOnEngineEvent = 0;
}

TEST_F(Worker, PositionsCycleThroughSixteen) {
    Start();
    for (int i = 0; i < 18; ++i) Tick();
    g_conversion.cancelRequested = 1;
    Finish();
    std::vector<LPARAM> expected;
    for (int k = 1; k <= 18; ++k) expected.push_back(k % 16);
    EXPECT_EQ(expected, positions);
    EXPECT_EQ(done, 1);
}

TEST_F(Worker, ACancelStopsAfterThePassUnderWay) {
    Start();
    for (int i = 0; i < 3; ++i) Tick();
    g_conversion.cancelRequested = 1;
    Finish();
    EXPECT_EQ((std::vector<LPARAM>{1, 2, 3}), positions);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(g_fake.stops, 1);
    EXPECT_EQ(g_conversion.cancelRequested, 1);  // only read by the worker
}

TEST_F(Worker, ACancelAlreadySetEndsTheFirstPass) {
    g_conversion.cancelRequested = 1;
    Start();
    Finish();
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(done, 1);
}

// A stall (a busy machine) leaves the worker a few seconds behind: it catches up,
// one position per pass, and never runs ahead of the elapsed seconds.
TEST_F(Worker, AStallCatchesUpOnePositionPerPass) {
    for (int stall : {3, 60}) {
        SCOPED_TRACE(stall);
        Rearm();
        Start();
        Tick();
        Tick(stall, stall);  // exactly as many passes as positions missed
        EXPECT_EQ(positions.size(), static_cast<std::size_t>(1 + stall));
        Tick(0, 5);  // caught up: further passes in the same second post nothing
        Tick();
        g_conversion.cancelRequested = 1;
        Finish();
        std::vector<LPARAM> expected;
        for (int k = 1; k <= stall + 2; ++k) expected.push_back(k % 16);
        EXPECT_EQ(expected, positions);
        EXPECT_EQ(done, 1);
    }
}

// A change of the clock, or local midnight, makes the elapsed difference huge.
TEST_F(Worker, ClockJumpsPostAtMostOnePositionPerSecond) {
    for (int jump : {61, 5000, -5000}) {
        SCOPED_TRACE(jump);
        Rearm();
        Start();
        Tick();
        Tick();
        Tick(jump, 5);
        for (int i = 0; i < 3; ++i) Tick(1, 5);
        g_conversion.cancelRequested = 1;
        Finish();
        EXPECT_EQ((std::vector<LPARAM>{1, 2, 3, 4, 5, 6}), positions);
        EXPECT_EQ(done, 1);
    }
}

TEST_F(Worker, APlayThatCannotStartReportsAndGoesIdle) {
    g_fake.playResult = -1;
    Start();
    Finish();
    EXPECT_EQ((std::vector<std::string>{"There is an Error in Attempting to Convert this File to WAV"}), boxes);
    EXPECT_EQ((std::vector<HWND>{nullptr}), boxOwners);
    EXPECT_EQ((std::vector<LPARAM>{0}), positions);  // the bar is back at 0
    EXPECT_EQ(done, 0);
    EXPECT_EQ(g_conversion.busy, 0);
    ExpectEngineGone();
    EXPECT_TRUE(Listing(dir_).empty());  // the engine's new file is gone too
}

// However a run ends, the folder holds either what it held before or the
// whole new WAV under the output name, and nothing else.
TEST_F(Worker, EachEndingLeavesTheFolderWholeAndSaysWhy) {
    const std::string older = "RIFF an older file the user agreed to replace";
    struct Case {
        const char* name;
        bool olderFile, engineWrites, cancel, nameTakenMeanwhile;
        bool cancelAtStop;  // pressed as the engine stops, before the rename
        const char* box;  // what the user is told, or nothing
        bool saved;       // the new WAV has the output name
    } const cases[] = {
        {"finished", false, true, false, false, false, nullptr, true},
        {"finished over an older file", true, true, false, false, false, nullptr, true},
        {"nothing written", false, false, false, false, false, kConvertError, false},
        {"nothing written over an older file", true, false, false, false, false, kConvertError, false},
        {"cancelled over an older file", true, true, true, false, false, nullptr, false},
        {"cancelled at the end, before the rename", true, true, false, false, true, nullptr, false},
        {"name taken meanwhile", false, true, false, true, false, "another program created or changed that file",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::Empty(dir_);
        if (g_conversion.engine) ReleasePlayerAndEngine();  // the fixture's, before the counts start
        g_fake.Reset();
        NewEngine();
        g_conversion.busy = 1;
        g_conversion.cancelRequested = 0;
        positions.clear();
        boxes.clear();
        done = 0;
        if (c.olderFile) Touch(output_, older);
        g_fake.playing = 0;
        g_fake.writeWavOnStop = c.engineWrites;
        if (c.cancelAtStop) g_fake.onStop = [] { g_conversion.cancelRequested = 1; };
        Start();
        if (c.nameTakenMeanwhile) Touch(output_, "another program's file");
        if (c.cancel) g_conversion.cancelRequested = 1;
        for (int i = 0; i < 6; ++i) Tick();
        Finish();

        EXPECT_EQ(Listing(dir_).size(), c.saved || c.olderFile || c.nameTakenMeanwhile ? 1u : 0u);
        if (c.saved) EXPECT_EQ(ReadAll(output_).substr(0, 4), "RIFF");
        if (c.saved) EXPECT_EQ(ReadAll(output_).size(), 48u);
        if (!c.saved && c.olderFile) EXPECT_EQ(ReadAll(output_), older);
        if (c.nameTakenMeanwhile) EXPECT_EQ(ReadAll(output_), "another program's file");
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
            EXPECT_EQ(done, 0);
            EXPECT_EQ(g_conversion.busy, 0);  // the window stays for another try
            ASSERT_FALSE(positions.empty());
            EXPECT_EQ(positions.back(), 0);  // the bar is back at 0
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(done, 1);
        }
        ExpectEngineGone();
    }
}

#ifdef _WIN32
// A file in the way of the rename, open in another program without letting it be
// deleted: the finished WAV is kept and the user asked; Retry (once the program
// has let go) saves it, Cancel discards it. The window stays after a Cancel.
TEST_F(Worker, AFileInUseAtTheEndIsWaitedForAndTheUserAsked) {
    const std::string older = "RIFF an older file the user agreed to replace";
    const std::string kAsked = "Close it and choose Retry, or Cancel to discard the new sound track.";
    struct Case {
        const char* name;
        bool newFileHeld;  // else the older WAV
        int answer;
        bool cancelMeanwhile;  // the window's Cancel while the question is shown
    } const cases[] = {
        {"older WAV, Retry", false, IDRETRY, false},
        {"older WAV, Cancel", false, IDCANCEL, false},
        {"new file, Retry", true, IDRETRY, false},
        {"older WAV, the window's Cancel, then Retry", false, IDRETRY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndOverAnOlderFile(older);
        Start();
        HANDLE holder = CreateFileA(c.newFileHeld ? g_conversion.output.TemporaryPath() : output_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // The other program lets go once the user has been asked.
        answer = [&] {
            if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
            holder = INVALID_HANDLE_VALUE;
            if (c.cancelMeanwhile) g_conversion.cancelRequested = 1;
            return c.answer;
        };
        for (int i = 0; i < 6; ++i) Tick();
        Finish();
        answer = nullptr;
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

        ASSERT_EQ(boxes.size(), 1u);
        const std::string held = c.newFileHeld ? "The new sound track for \"" + output_ + "\"" : "\"" + output_ + "\"";
        EXPECT_EQ(boxes[0], held + " is open in another program.\n\n" + kAsked);
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.WAV"}));  // no hidden folder either way
        if (c.cancelMeanwhile) {  // the retry loop ends, the window closes as after any cancel
            EXPECT_EQ(ReadAll(output_), older);
            EXPECT_EQ(done, 1);
        } else if (c.answer == IDRETRY) {
            EXPECT_EQ(ReadAll(output_).size(), 48u);
            EXPECT_EQ(done, 1);
        } else {
            EXPECT_EQ(ReadAll(output_), older);
            EXPECT_EQ(done, 0);
            EXPECT_EQ(g_conversion.busy, 0);  // the window stays for another try
        }
    }
}
#else
// Here a file that another program holds open keeps nothing from being renamed
// over it: the new WAV takes the name at once, nobody is asked, and the other
// program goes on reading the older file it opened.
TEST_F(Worker, AFileOpenInAnotherProgramIsReplacedAtOnce) {
    const std::string older = "RIFF an older file the user agreed to replace";
    EndOverAnOlderFile(older);
    Start();
    const int holder = open(output_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    for (int i = 0; i < 6; ++i) Tick();
    Finish();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ReadAll(output_).size(), 48u);
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.WAV"}));
    char held[64] = {};
    EXPECT_EQ(pread(holder, held, sizeof held, 0), static_cast<ssize_t>(older.size()));
    EXPECT_EQ(std::string(held), older);
    close(holder);
}
#endif

// A WAV clearly shorter than the length the source declares, where the engine
// said it could not read some of the source, is the user's to keep or not;
// sound that ends before the picture by itself, or a length the source does
// not declare, converts as always. No (the default) leaves every file as it was.
TEST_F(Worker, AWavCutShortByTheSourceIsTheUsersToKeep) {
    const std::string older = "RIFF an older file the user agreed to replace";
    using Message = FakeEngine::Message;
    const Message cutShort{LIBVLC_ERROR, "demux", "Error while reading SimpleBlock"};
    const Message lostTrack{LIBVLC_WARNING, "demux", "track[0x2] will be disabled (eof?): Failed to read 207 bytes"};
    const Message harmless{LIBVLC_WARNING, "demux", "find KaxCues FIXME"};
    const Message notReading{LIBVLC_ERROR, "audio output", "PulseAudio server connection failure"};
    struct Case {
        const char* name;
        long long declared;
        std::vector<Message> messages;
        int answer;            // 0: no question expected
        bool cancelMeanwhile;  // the window's Cancel while the question is shown
        bool saved;
    } const cases[] = {
        {"a download cut short, kept", 20000, {cutShort}, IDYES, false, true},
        {"a download cut short, left as it was", 20000, {cutShort}, IDNO, false, false},
        {"a track the engine could not read to its end", 20000, {harmless, lostTrack}, IDNO, false, false},
        {"cancelled while asked", 20000, {cutShort}, IDYES, true, false},
        {"sound that ends before the picture", 20000, {harmless}, 0, false, true},
        {"trouble elsewhere than in reading", 20000, {notReading}, 0, false, true},
        {"no length declared", 0, {cutShort}, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndOverAnOlderFile(older);
        g_fake.length = c.declared;
        g_fake.messages = c.messages;
        answer = [&] {
            if (c.cancelMeanwhile) g_conversion.cancelRequested = 1;
            return c.answer;
        };
        Start();
        for (int i = 0; i < 6; ++i) Tick();
        Finish();
        answer = nullptr;

        if (c.answer) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], "Only 0.00 seconds of sound could be read from a video that says it lasts 20.0 seconds: "
                                "it looks damaged or incompletely downloaded.\n\nDo you want to save the 0.00 seconds "
                                "that could be read as \"" + output_ + "\"? Choose No to leave every file as it was.");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.WAV"}));  // no hidden folder either way
        if (c.saved) EXPECT_EQ(ReadAll(output_).size(), 48u);  // the engine's WAV
        if (!c.saved) EXPECT_EQ(ReadAll(output_), older);
        const bool windowCloses = c.saved || c.cancelMeanwhile;
        EXPECT_EQ(done, windowCloses ? 1 : 0);
        if (!windowCloses) {
            EXPECT_EQ(g_conversion.busy, 0);  // the window stays for another try, the bar at 0
            ASSERT_FALSE(positions.empty());
            EXPECT_EQ(positions.back(), 0);
        }
    }
}

TEST(ShortSound, AnExactLengthAsksAtAClearShortfallAnEstimateOnlyAtAFarOneWithLoss) {
    constexpr LengthAuthority kExact = LengthAuthority::Exact, kEstimate = LengthAuthority::Estimate;
    struct Case {
        std::int64_t written, declared;
        LengthAuthority authority;
        bool soundLost, shortSaid;
    } const cases[] = {
        {19800, 20000, kExact, false, false},       // within a FLAC frame and the resampler's last block
        {19700, 20000, kExact, false, true},        // whatever the engine said
        {7164000, 7200000, kExact, false, false},   // two hours: 0.5 %, the default resampler's loss with room
        {7150000, 7200000, kExact, false, true},
        {10000, 20000, kEstimate, false, false},    // nothing said while reading: sound shorter than the picture
        {17000, 20000, kEstimate, true, false},     // an estimate may be off
        {15000, 20000, kEstimate, true, true},      // far short, and the engine said it lost sound
        {1000, 0, kExact, true, false},             // no length stated
        {1000, 20000, LengthAuthority::None, true, false},
    };
    for (const Case& c : cases) {
        DeclaredLength declared;
        declared.ms = c.declared;
        declared.authority = c.authority;
        EXPECT_EQ(IsClearlyShort(c.written, declared, c.soundLost), c.shortSaid)
            << c.written << " of " << c.declared << (c.authority == kExact ? " exact" : "")
            << (c.soundLost ? ", sound lost" : "");
    }
}

// Every attempt releases what it made of the engine, failed ones too: twenty
// sources without sound in one window leave no instance behind (the media used
// to hold one each).
TEST_F(Worker, FailedAttemptsLeaveNoEngineBehind) {
    g_fake.playing = 0;
    g_fake.writeWavOnStop = false;
    g_fake.tracks = {libvlc_track_video};
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        boxes.clear();
        Rearm();
        testfiles::Write(dir_ + "/silent.mp4", "a video without sound");
        g_conversion.source.Open((dir_ + "/silent.mp4").c_str());
        Start();
        for (int i = 0; i < 6; ++i) Tick();
        Finish();
        EXPECT_EQ((std::vector<std::string>{LoadMessage(IDS_NO_SOUND_TRACK, {kConvertError, "silent.mp4"})}), boxes);
        ExpectEngineGone();
        g_conversion.busy = 1;  // as a new start sets it
    }
}

// A WAV longer than its format can describe is said while the engine still
// writes it, and the engine is stopped then, not at the end of the source.
TEST_F(Worker, AWavTooLongIsSaidAsSoonAsItIsLonger) {
    Touch(output_, "an older WAV");
    Start();
    Tick();
    EXPECT_EQ(g_fake.stops, 0);
    std::filesystem::resize_file(g_conversion.output.TemporaryPath(), kLargestWavFile + 1);  // sparse
    Tick();
    Finish();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The sound track is too long for a WAV file", 0), 0u) << boxes[0];
    EXPECT_EQ(g_fake.stops, 1);
    EXPECT_EQ(g_fake.playing, 1);  // the engine was still at work
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.WAV"}));
    EXPECT_EQ(ReadAll(output_), "an older WAV");
    ExpectEngineGone();
}

}  // namespace
