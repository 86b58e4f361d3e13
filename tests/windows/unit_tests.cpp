// The application code's Windows side, run under Wine: paths split at '\' as
// well as '/', the hidden output file beside the output, the local time.
#include <gtest/gtest.h>

#include <string>

#include "ConversionState.h"
#include "GuardedText.h"
#include "OutputFile.h"

// Checks path splitting, the output file's life on disk, the local clock and file-name encoding,
// each against a fixed table or what Win32 itself reports. The tests on OutputFile share a fixture
// that gives each a fresh temporary folder; they call Inspect first, then create the temporary
// file or ask for the question. The folder can only be removed once empty, so each test has to
// leave no file behind.
TEST(SplitPath, TakesBothSeparatorsOnWindows) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } const cases[] = {
        {"C:\\Videos\\clip.mp4", "C:\\Videos\\", "clip", "mp4"},
        {"C:\\v\\my.videos\\clip", "C:\\v\\my.videos\\", "clip", ""},  // a dot in a folder is no extension
        {"C:/Videos/clip.mp4", "C:/Videos/", "clip", "mp4"},
        {"C:\\v/w\\clip.tar.gz", "C:\\v/w\\", "clip.tar", "gz"},
        {"\\\\server\\share\\clip.mkv", "\\\\server\\share\\", "clip", "mkv"},
        {"clip.mp4", "", "clip", "mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // New buffers for each path, so a piece that SplitPath left unwritten cannot pass on the
        // text of the case before.
        GuardedText folder(200), name(100), extension(10);
        EXPECT_EQ(SplitPath(c.path, folder, name, extension), 0);
        EXPECT_STREQ(folder.storage, c.folder);
        EXPECT_STREQ(name.storage, c.name);
        EXPECT_STREQ(extension.storage, c.extension);
    }
}

class OutputFileOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        // GetTempPathA ends its result with a backslash, so none is added; the process id keeps
        // test programs running at once apart.
        dir_ = std::string(temp) + "sonelle-unit-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    }
    // RemoveDirectoryA fails on a folder that still holds a file, and the next test's SetUp would
    // then fail too, as it creates the same name.
    void TearDown() override { RemoveDirectoryA(dir_.c_str()); }
    std::string dir_;
};

TEST_F(OutputFileOnWindows, TheHiddenFileIsBesideTheOutputAndGoesAway) {
    const std::string output = dir_ + "\\clip.WAV";
    OutputFile file;
    ASSERT_TRUE(file.Inspect(output.c_str()));
    EXPECT_EQ(file.Kind(), OutputKind::None);
    ASSERT_EQ(file.CreateTemporary(), 0u);
    // Copied, because the path is still needed after Discard to see that the file is gone.
    const std::string temporary = file.TemporaryPath();
    EXPECT_EQ(temporary.rfind(dir_ + "\\.clip.WAV.", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 5), ".part");
    EXPECT_NE(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
    file.Discard();
    EXPECT_EQ(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OutputFileOnWindows, MessagesNameTheFileWithoutItsFolder) {
    const std::string output = dir_ + "\\clip.WAV";
    // CREATE_NEW puts an empty file there, enough for Inspect to report a File; the handle shares
    // no access, so it is closed first.
    HANDLE h = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    OutputFile file;
    ASSERT_TRUE(file.Inspect(output.c_str()));
    EXPECT_EQ(file.Kind(), OutputKind::File);
    const std::string question = file.ReplaceQuestion();
    EXPECT_NE(question.find("\"clip.WAV\""), std::string::npos) << question;
    EXPECT_EQ(question.find(dir_), std::string::npos) << question;
    DeleteFileA(output.c_str());
}

TEST(SecondsOfDay, IsTheLocalTimeOfDay) {
    // Read around the call, so that a second turning over in between is allowed.
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    const std::int32_t seconds = SecondsOfDay();
    GetLocalTime(&after);
    auto of = [](const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; };
    // Equality with either reading also holds across midnight, where 86399 is followed by 0 and a
    // range check would fail.
    EXPECT_TRUE(seconds == of(before) || seconds == of(after)) << seconds;
}

// This test program has no manifest: its 8-bit code page is the system's, as
// the program's is on Windows that ignores the manifest's UTF-8 code page.
TEST(EngineFileName, ConvertsTheSystemCodePageToUtf8) {
    // With UTF-8 as the system code page both encodings would be equal, and a plain copy would
    // pass.
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8));
    auto encode = [](UINT codePage, const std::wstring& wide) {
        // Four bytes a unit is ample, as UTF-8 needs at most three; an empty name makes the call
        // return 0 and gives an empty string.
        std::string out(wide.size() * 4, '\0');
        const int n = WideCharToMultiByte(codePage, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(),
                                          static_cast<int>(out.size()), nullptr, nullptr);
        out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return out;
    };
    for (const std::wstring name : {std::wstring(L"C:\\Vid\u00e9os\\caf\u00e9 \u00e0 l'\u00e9t\u00e9.mp4"),
                                    std::wstring(L"C:\\Videos\\clip.mp4"), std::wstring()}) {
        const std::string system = encode(CP_ACP, name), utf8 = encode(CP_UTF8, name);
        SCOPED_TRACE(utf8);
        // Old text in the result shows that it is replaced, not appended to, even when the name is
        // empty.
        std::string converted = "left over";
        ASSERT_TRUE(EngineFileName(system.c_str(), converted));
        EXPECT_EQ(converted, utf8);
    }
}
