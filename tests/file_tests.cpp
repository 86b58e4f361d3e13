// The file calls of the platform layer, the WAV reader that judges what the
// engine wrote, and the output file's own rules, on real files; the local clock.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <vector>
#ifndef _WIN32  // links, pipes, sockets, devices and processes
#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include "Clock.h"
#include "EngineSetup.h"
#include "Leftovers.h"
#include "Messages.h"
#include "SourceFile.h"
#include "OutputFile.h"
#include "PathLimits.h"
#include "SourceFile.h"
#include "WavFile.h"
#include "files.h"

namespace {

using testfiles::kSep;
using testfiles::Listing;
using testfiles::ReadAll;
using testfiles::Write;

// What the worker does with a WAV the engine finished: judges it, then gives
// it the output name.
OutputOutcome Settle(OutputFile& output, FileError* error) {
    const OutputOutcome checked = output.Check(error);
    return checked == OutputOutcome::Saved ? output.Rename(error) : checked;
}

std::string Le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
    return id + Le(body.size(), 4) + body + (pad && body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Format(int channels = 2, int rate = 44100, int bits = 16) {
    const int align = channels * bits / 8;
    return Chunk("fmt ", Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2));
}

// A RIFF/WAVE file around `chunks`, with its RIFF size right unless given.
std::string Riff(const std::string& chunks, long riffSize = -1) {
    return "RIFF" + Le(riffSize < 0 ? chunks.size() + 4 : static_cast<std::uint64_t>(riffSize), 4) + "WAVE" + chunks;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testfiles::MakeDir("sonelle-files"); }
    void TearDown() override { testfiles::Remove(dir_); }
    std::string dir_;
};

TEST_F(Files, TheWavReaderAcceptsOnlyAFileWhoseSizesAgreeWithItsLength) {
    const std::string frames(400, '\x01');  // 100 sample frames
    struct Case {
        const char* name;
        std::string bytes;
        WavVerdict verdict;
        std::uint64_t frames;
    } const cases[] = {
        {"exact sizes", Riff(Format() + Chunk("data", frames)), WavVerdict::Complete, 100},
        {"one byte short", Riff(Format() + Chunk("data", frames)).substr(0, 44 + 399), WavVerdict::Inconsistent, 0},
        {"data size says more than is there (a full disk)",
         Riff(Format() + "data" + Le(4000, 4) + frames, 4 + 24 + 8 + 400), WavVerdict::Inconsistent, 0},
        {"sizes never written (a killed engine)", Riff(Format() + "data" + Le(0, 4) + frames, 36),
         WavVerdict::Inconsistent, 0},
        {"a RIFF size that disagrees", Riff(Format() + Chunk("data", frames), 36 + 800), WavVerdict::Inconsistent, 0},
        {"an odd-sized chunk, padded", Riff(Format() + Chunk("LIST", "INFO!") + Chunk("data", frames)),
         WavVerdict::Complete, 100},
        {"an odd-sized chunk without its pad byte",
         Riff(Format() + Chunk("LIST", "INFO!", false) + Chunk("data", frames)), WavVerdict::Inconsistent, 0},
        {"no data chunk", Riff(Format()), WavVerdict::NotWav, 0},
        {"an empty file", "", WavVerdict::NotWav, 0},
        {"not a WAV", "RIFX is something else entirely", WavVerdict::NotWav, 0},
        {"mono", Riff(Format(1) + Chunk("data", frames)), WavVerdict::WrongFormat, 200},
        {"48 kHz", Riff(Format(2, 48000) + Chunk("data", frames)), WavVerdict::WrongFormat, 100},
        {"no sample frame", Riff(Format() + Chunk("data", "")), WavVerdict::NoSound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + kSep + "case.wav";
        Write(path, c.bytes);
        const WavFileInfo info = ReadWavFile(path.c_str());
        EXPECT_EQ(info.verdict, c.verdict);
        if (c.verdict == WavVerdict::Complete) {
            EXPECT_EQ(info.frames, c.frames);
            EXPECT_EQ(info.dataOffset + info.dataBytes, c.bytes.size() - (c.bytes.size() % 2));
        }
    }
    EXPECT_EQ(ReadWavFile((dir_ + kSep + "missing.wav").c_str()).verdict, WavVerdict::Unreadable);
}

// Past 4 GiB the 32-bit sizes wrap: 7 hours of sound would read as a few minutes.
TEST_F(Files, AWavTooLongForItsSizesIsNeitherReadAsShortNorSaved) {
    OutputFile output;
    ASSERT_TRUE(output.Inspect((dir_ + kSep + "long.WAV").c_str()));
    ASSERT_EQ(output.CreateTemporary(), FileError::None);
    const std::uint64_t length = kLargestWavFile + 4;
    // What the engine leaves: sizes wrapped modulo 2^32, and a (sparse) file that long.
    Write(output.TemporaryPath(), Riff(Format() + "data" + Le((length - 44) & 0xFFFFFFFF, 4), (length - 8) & 0xFFFFFFFF));
    // Watched while the engine writes: said as soon as the file is longer than
    // a WAV can be, not at the end.
    OutputOutcome early = OutputOutcome::Saved;
    for (const std::uint64_t size : {kLargestWavFile - 4, kLargestWavFile, kLargestWavFile + 1}) {
        std::filesystem::resize_file(output.TemporaryPath(), size);
        EXPECT_EQ(output.Watch(0, &early), size > kLargestWavFile) << size;
    }
    EXPECT_EQ(early, OutputOutcome::TooLong);
    std::filesystem::resize_file(output.TemporaryPath(), length);
    EXPECT_EQ(ReadWavFile(output.TemporaryPath()).verdict, WavVerdict::TooLong);

    FileError error = FileError::None;
    const OutputOutcome outcome = Settle(output, &error);
    EXPECT_EQ(outcome, OutputOutcome::TooLong);
    EXPECT_EQ(OutcomeMessage(output, outcome, error),
              "The sound track is too long for a WAV file: a WAV file holds at most about 6 hours 45 minutes of "
              "16-bit stereo sound at 44,100 Hz.\n\nNo file was changed.");
    output.Discard();
    EXPECT_TRUE(Listing(dir_).empty());
}

// FAT keeps a file's size in 32 bits: the engine's file stops at 4 GB - 1,
// which no finished WAV measures, and the message names the file system.
TEST(FileSystem, FatHoldsFilesOfAtMost4GB) {
    struct Case {
        const char* name;
        std::uint64_t largest;
    } const cases[] = {
        {"FAT", 0xFFFFFFFF}, {"FAT32", 0xFFFFFFFF}, {"fat16", 0xFFFFFFFF}, {"exFAT", UINT64_MAX},
        {"NTFS", UINT64_MAX}, {"ext4", UINT64_MAX}, {"", UINT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(LargestFileOn(c.name), c.largest) << c.name;
    EXPECT_LT(0xFFFFFFFFull, kLargestWavFile);
}

TEST_F(Files, WhatStandsAtAPathIsToldWithoutFollowingLinks) {
    Write(dir_ + kSep + "file", "x");
    ASSERT_TRUE(std::filesystem::create_directory(dir_ + kSep + "folder"));
#ifndef _WIN32  // links and pipes are made with POSIX calls
    ASSERT_EQ(symlink("file", (dir_ + "/link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir_ + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0644), 0);
#endif
    struct Case {
        const char* name;
        DWORD attributes;  // the one that tells the kind
        OutputKind kind;
    } const cases[] = {
#ifdef _WIN32
        {"file", FILE_ATTRIBUTE_ARCHIVE, OutputKind::File},  // a new file is marked for archiving
#else
        {"file", FILE_ATTRIBUTE_NORMAL, OutputKind::File},
#endif
        {"folder", FILE_ATTRIBUTE_DIRECTORY, OutputKind::Folder},
#ifndef _WIN32
        {"link", FILE_ATTRIBUTE_REPARSE_POINT, OutputKind::Link},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT, OutputKind::Link},
        {"pipe", FILE_ATTRIBUTE_DEVICE, OutputKind::Other},
#endif
        {"missing", INVALID_FILE_ATTRIBUTES, OutputKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + kSep + c.name;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (c.attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        } else {
            EXPECT_EQ(attributes & c.attributes, c.attributes);
        }
        EXPECT_EQ(LookAt(path.c_str(), nullptr), c.kind);
    }
    OutputFile output;
#ifndef _WIN32
    // A link and what it points to are two entries, but one file.
    FileIdentity link, file;
    LookAt((dir_ + "/link").c_str(), &link);
    LookAt((dir_ + "/file").c_str(), &file);
    EXPECT_NE(link, file);
    ASSERT_TRUE(output.Inspect((dir_ + "/link").c_str()));
    EXPECT_TRUE(output.IsSameFileAs((dir_ + "/file").c_str()));
#else
    ASSERT_TRUE(output.Inspect((dir_ + kSep + "file").c_str()));
    EXPECT_TRUE(output.IsSameFileAs((dir_ + kSep + "file").c_str()));
#endif
    EXPECT_FALSE(output.IsSameFileAs((dir_ + kSep + "folder").c_str()));
}

// The finished WAV takes the output name only if that still holds what stood
// there when the user was asked: a file put there meanwhile (or a link to a
// file elsewhere) is left whole and nothing is written through it; a link the
// user agreed to replace is replaced, not followed.
TEST_F(Files, TheWavNeverTakesANameTakenMeanwhileAndReplacesALinkItself) {
    const std::string outside = dir_ + kSep + "outside", output = dir_ + kSep + "clip.WAV";
    ASSERT_TRUE(std::filesystem::create_directory(outside));
    const std::string wav = Riff(Format() + Chunk("data", std::string(400, '\x01')));
    struct Case {
        const char* name;
        std::function<void()> before, meanwhile;
        OutputOutcome outcome;
        std::string after;  // what the output name reads as then
    };
    std::vector<Case> cases = {
        {"a file put there meanwhile", [] {}, [&] { Write(output, "theirs"); }, OutputOutcome::Changed, "theirs"},
        {"a file changed meanwhile", [&] { Write(output, "older"); },
         [&] {
             std::filesystem::remove(output);
             Write(output, "theirs");
         },
         OutputOutcome::Changed, "theirs"},
        {"nothing there, then or now", [] {}, [] {}, OutputOutcome::Saved, wav},
#ifndef _WIN32  // links are made with a POSIX call
        {"a link to a file elsewhere put there meanwhile", [] {},
         [&] { ASSERT_EQ(symlink((outside + "/target").c_str(), output.c_str()), 0); }, OutputOutcome::Changed, ""},
        {"a dangling link the user agreed to replace",
         [&] { ASSERT_EQ(symlink((outside + "/target").c_str(), output.c_str()), 0); }, [] {}, OutputOutcome::Saved,
         wav},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(output);
        c.before();
        OutputFile file;
        ASSERT_TRUE(file.Inspect(output.c_str()));
        ASSERT_EQ(file.CreateTemporary(), FileError::None);
        Write(file.TemporaryPath(), wav);
        c.meanwhile();
        FileError error = FileError::None;
        EXPECT_EQ(Settle(file, &error), c.outcome);
        file.Discard();
        EXPECT_EQ(ReadAll(output), c.after);
        EXPECT_TRUE(Listing(outside).empty());
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.WAV", "outside"}));
#ifndef _WIN32
        struct stat st {};
        ASSERT_EQ(lstat(output.c_str(), &st), 0);
        EXPECT_EQ(S_ISREG(st.st_mode), c.after == wav || c.after == "theirs");
#endif
    }
}

#ifdef _WIN32
// A stand-in for ReplaceFileW, put in the program's import of it: each way the
// call is documented to fail, as the files stand after it.
enum class SwapFailure { RemoveReplaced, MoveReplacement, MoveReplacementOlderGone, MoveReplacement2 };
SwapFailure g_swapFailure = SwapFailure::RemoveReplaced;

BOOL WINAPI FailingReplaceFileW(LPCWSTR replaced, LPCWSTR, LPCWSTR backup, DWORD, LPVOID, LPVOID) {
    switch (g_swapFailure) {
        case SwapFailure::RemoveReplaced:  // both keep their names
            SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
            break;
        case SwapFailure::MoveReplacement:  // with a backup name: both keep their names
            SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
            break;
        case SwapFailure::MoveReplacementOlderGone:  // as without one: the older file gone
            DeleteFileW(replaced);
            SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
            break;
        case SwapFailure::MoveReplacement2:  // the older file at the backup name, the new one at its own
            if (!backup || !MoveFileExW(replaced, backup, 0)) return TRUE;  // the test then fails
            SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
            break;
    }
    return FALSE;
}

// Points this program's import of kernel32's `function` at `standIn`; the
// earlier address, or null when there is no such import.
void* ReplaceImport(const char* function, void* standIn) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name; ++module) {
        if (_stricmp(reinterpret_cast<const char*>(base + module->Name), "kernel32.dll") != 0) continue;
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (module->OriginalFirstThunk ? module->OriginalFirstThunk
                                                                                             : module->FirstThunk));
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
            void* earlier = reinterpret_cast<void*>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(standIn);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            return earlier;
        }
    }
    return nullptr;
}

// Whatever ReplaceFileW says as it fails, the output name holds the older
// file (and the message says nothing changed) or the new WAV (saved), never
// neither; nothing is left beside it.
TEST_F(Files, AReplaceThatFailsHalfWayLeavesTheOlderFileOrTheWav) {
    const std::string output = dir_ + kSep + "clip.WAV";
    const std::string wav = Riff(Format() + Chunk("data", std::string(400, '\x01')));
    struct Case {
        const char* name;
        SwapFailure failure;
        OutputOutcome outcome;
        std::string after;
    } const cases[] = {
        {"the older file cannot be removed", SwapFailure::RemoveReplaced, OutputOutcome::ReplaceFailed, "older"},
        {"the new file cannot be moved", SwapFailure::MoveReplacement, OutputOutcome::ReplaceFailed, "older"},
        {"the new file cannot be moved, the older gone", SwapFailure::MoveReplacementOlderGone, OutputOutcome::Saved, wav},
        {"the older file moved aside", SwapFailure::MoveReplacement2, OutputOutcome::ReplaceFailed, "older"},
    };
    void* real = ReplaceImport("ReplaceFileW", reinterpret_cast<void*>(&FailingReplaceFileW));
    ASSERT_NE(real, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_swapFailure = c.failure;
        Write(output, "older");
        OutputFile file;
        ASSERT_TRUE(file.Inspect(output.c_str()));
        ASSERT_EQ(file.CreateTemporary(), FileError::None);
        Write(file.TemporaryPath(), wav);
        FileError error = FileError::None;
        EXPECT_EQ(Settle(file, &error), c.outcome);
        if (c.outcome == OutputOutcome::ReplaceFailed) {
            EXPECT_NE(OutcomeMessage(file, c.outcome, error).find("No file was changed."), std::string::npos);
        }
        file.Discard();
        EXPECT_EQ(ReadAll(output), c.after);
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.WAV"}));
    }
    ReplaceImport("ReplaceFileW", real);
}
#endif

#ifndef _WIN32  // a POSIX pipe
// Opening a pipe must not wait for a writer that never comes.
TEST_F(Files, APipeIsOpenedWithoutWaiting) {
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (DWORD access : {DWORD{0}, GENERIC_READ}) {
        HANDLE h = CreateFileA(pipe.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    EXPECT_EQ(ReadWavFile(pipe.c_str()).verdict, WavVerdict::NotWav);
}
#endif

TEST_F(Files, TheHiddenFileIsNewBesideTheOutputAndGoesAwayWhenDiscarded) {
    const std::string path = dir_ + kSep + "clip.WAV";
    OutputFile nothingYet;
    ASSERT_TRUE(nothingYet.Inspect(path.c_str()));
    EXPECT_EQ(nothingYet.Kind(), OutputKind::None);

    Write(path, "older");
    OutputFile output;
    ASSERT_TRUE(output.Inspect(path.c_str()));
    EXPECT_EQ(output.Kind(), OutputKind::File);
    // The question names the file without its folder.
    EXPECT_EQ(ReplaceQuestion(output), "\"clip.WAV\" already exists.\n\nDo you want to replace it?");
    ASSERT_EQ(output.CreateTemporary(), FileError::None);
    // The engine's file is new, in a hidden folder of this process's own.
    const std::set<std::string> listed = Listing(dir_);
    ASSERT_EQ(listed.size(), 2u);
    const std::string folder = *listed.begin();
    EXPECT_EQ(folder.rfind(".sonelle-", 0), 0u) << folder;
    EXPECT_EQ(Listing(dir_ + kSep + folder), (std::set<std::string>{"made-by-sonelle", "sound.WAV.part"}));
    Write(output.TemporaryPath(), "written");
    EXPECT_EQ(ReadAll(dir_ + kSep + folder + kSep + "sound.WAV.part"), "written");
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(dir_ + kSep + folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif

    // Nothing the engine would count as sound: no success, and the older file stays.
    FileError error = FileError::None;
    EXPECT_EQ(Settle(output, &error), OutputOutcome::NoSound);
    output.Discard();
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"clip.WAV"}));
    EXPECT_EQ(ReadAll(path), "older");

    // A folder that cannot take a new file says which and why.
    OutputFile nowhere;
    ASSERT_TRUE(nowhere.Inspect((dir_ + kSep + "missing" + kSep + "clip.WAV").c_str()));
    const FileError failure = nowhere.CreateTemporary();
    EXPECT_EQ(failure, FileError::Missing);
    EXPECT_EQ(CreateFailedMessage(nowhere, failure),
              "There is an Error in Attempting to Convert this File to WAV\n\nThe sound track cannot be saved in the "
              "folder \"" + dir_ + kSep + "missing" + kSep + "\": it does not exist any more.\n\nChoose the video again "
              "where it is now.");
}

// Paths past Windows' old limit of 260 characters (MAX_PATH): the output's,
// and more so the private folder's file, are made, checked and renamed.
TEST_F(Files, AWavIsSavedAtAPathPastTheOldLimit) {
#ifdef _WIN32
    const std::string prefix = "\\\\?\\";  // how the test's own calls reach such paths
#else
    const std::string prefix;
#endif
    const std::string folder = dir_ + kSep + std::string(120, 'a') + kSep + std::string(120, 'b');
    ASSERT_TRUE(std::filesystem::create_directories(prefix + folder));
    const std::string output = folder + kSep + "clip.WAV";
    ASSERT_GT(output.size(), 260u);
    ASSERT_LT(output.size(), kPathCapacity);
    const std::string wav = Riff(Format() + Chunk("data", std::string(400, '\x02')));
    OutputFile file;
    ASSERT_TRUE(file.Inspect(output.c_str()));
    ASSERT_EQ(file.CreateTemporary(), FileError::None);
#ifdef _WIN32
    ASSERT_GT(std::string(file.TemporaryPath()).size(), 260u);
#endif
    std::ofstream(std::filesystem::path(file.TemporaryPath()), std::ios::binary) << wav;
    FileError error = FileError::None;
    EXPECT_EQ(Settle(file, &error), OutputOutcome::Saved);
    EXPECT_EQ(std::filesystem::file_size(prefix + output), wav.size());
    std::set<std::string> listed;
#ifdef _WIN32
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW(std::filesystem::path(prefix + folder + "\\*").wstring().c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        listed.insert(testfiles::NameOf(entry.cFileName));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    listed.erase(".");
    listed.erase("..");
#else
    listed = Listing(folder);
#endif
    EXPECT_EQ(listed, (std::set<std::string>{"clip.WAV"}));
    // A video there is found and held open as any other (Windows' 8-bit calls
    // would say it cannot be opened).
    const std::string video = folder + kSep + "clip.mp4";
    std::ofstream(std::filesystem::path(prefix + video), std::ios::binary) << "a video";
    SourceFile source;
    EXPECT_EQ(source.Open(video.c_str()), SourceKind::File);
    EXPECT_TRUE(source.ReadToItsEnd());
    EXPECT_EQ(FullPath(video.c_str()), video);
    source.Close();
    std::filesystem::remove(prefix + video);
    // One step at a time: the library's own walk does not take such paths.
    std::filesystem::remove(prefix + output);
    std::filesystem::remove(prefix + folder);
    std::filesystem::remove(prefix + dir_ + kSep + std::string(120, 'a'));
}

// Dates a file or folder eight days back.
void MakeOld(const std::string& path) {
#ifdef _WIN32
    HANDLE handle = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER then{};
    then.LowPart = now.dwLowDateTime;
    then.HighPart = now.dwHighDateTime;
    then.QuadPart -= 8ull * 24 * 3600 * 10000000;
    const FILETIME old{then.LowPart, then.HighPart};
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &old));
    CloseHandle(handle);
#else
    const timespec old[2] = {{time(nullptr) - 8 * 24 * 3600, 0}, {time(nullptr) - 8 * 24 * 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

// A mark like this run's, with one line's value changed.
std::string MarkWith(const std::string& field, const std::string& value) {
    std::string mark = RunMark();
    const std::size_t at = mark.find("\n" + field + " ") + field.size() + 2;
    return mark.replace(at, mark.find('\n', at) - at, value);
}

std::string ThisRunLater() {  // the same process id, started at another time: a reused id
    const std::string mark = RunMark();
    const std::size_t line = mark.find("\nprocess ") + 9;
    std::string process = mark.substr(line, mark.find('\n', line) - line);
    const std::size_t start = process.rfind(' ') + 1;
    return MarkWith("process", process.substr(0, start) + std::to_string(std::stoull(process.substr(start)) + 1));
}

TEST(Leftovers, AMarkTellsALiveRunFromADeadOneAndOnlyALongSilenceEndsAnotherMachinesRun) {
    constexpr std::int64_t kDay = 24 * 3600;
    struct Case {
        const char* what;
        std::string mark;
        std::int64_t silent;
        RunState state;
    } const cases[] = {
        {"this run", RunMark(), 0, RunState::Alive},
        {"this run, silent for weeks", RunMark(), 30 * kDay, RunState::Alive},
        {"a process of this machine that has ended", ThisRunLater(), 0, RunState::Dead},
        {"another machine of the share, at work", MarkWith("machine", "another-machine"), 0, RunState::Alive},
        {"another machine, silent for a day", MarkWith("machine", "another-machine"), kDay, RunState::Alive},
        {"another machine, silent for more than a week", MarkWith("machine", "another-machine"), 8 * kDay,
         RunState::Dead},
#ifndef _WIN32
        {"this machine before it started anew", MarkWith("boot", "an-earlier-start"), 0, RunState::Dead},
        {"processes this one cannot see (a container)", MarkWith("process", "pid:[1] 1 1"), 0, RunState::Alive},
#endif
        {"no mark", "", 30 * kDay, RunState::NotOurs},
        {"a user's note", "Sonelle working folder, do not touch\n", 30 * kDay, RunState::NotOurs},
        {"a mark cut short", RunMark().substr(0, 40), 30 * kDay, RunState::NotOurs},
    };
    for (const Case& c : cases) EXPECT_EQ(StateOfRun(c.mark, c.silent), c.state) << c.what;

    for (const char* name : {".sonelle-0a1b2c3d", ".sonelle-00000000"}) EXPECT_TRUE(IsPrivateFolderName(name)) << name;
    for (const char* name : {".sonelle-keep", ".Sonelle-0a1b2c3d", ".sonelle-0A1B2C3D", ".sonelle-0a1b2c3", ".sonelle-0a1b2c3d4",
                             ".sonelle-0a1b2c3g", "sonelle-0a1b2c3d"}) {
        EXPECT_FALSE(IsPrivateFolderName(name)) << name;
    }
}

// Only a folder the program made (its exact name, this user's, a mark of a run
// that is over) holding nothing but its own files is removed before a
// conversion; whatever else looks like one is the user's and stays whole.
TEST_F(Files, OnlyWhatADeadRunLeftIsRemovedNeverAFolderThatLooksLikeIt) {
    const std::string kPart = "sound.WAV.part", kMark = "made-by-sonelle";
    struct Folder {
        const char* name;
        std::string mark;  // none when empty
        std::vector<std::string> files;
        bool old;  // nothing in it changed for more than a week
        bool removed;
    } const folders[] = {
        {".sonelle-keep", "", {"notes.txt"}, false, false},
        {".Sonelle-Notes", "", {"notes.txt"}, false, false},
        {".sonelle-0a1b2c3d", "", {"thesis.odt"}, true, false},  // a user's folder renamed so (a group folder)
        {".sonelle-0000dead", ThisRunLater(), {kPart}, false, true},
        {".sonelle-0000dea1", ThisRunLater(), {kPart, "photo.jpg"}, false, false},
        {".sonelle-00000001", RunMark(), {kPart}, false, false},  // running
        {".sonelle-f0f0f0f0", MarkWith("machine", "another-machine"), {kPart}, false, false},
        {".sonelle-f1f1f1f1", MarkWith("machine", "another-machine"), {kPart}, true, true},
    };
    for (const Folder& folder : folders) {
        const std::string path = dir_ + kSep + folder.name;
        std::filesystem::create_directory(path);
        if (!folder.mark.empty()) Write(path + kSep + kMark, folder.mark);
        for (const std::string& file : folder.files) Write(path + kSep + file, "the user's words");
        if (!folder.old) continue;
        for (const std::string& file : folder.files) MakeOld(path + kSep + file);
        if (!folder.mark.empty()) MakeOld(path + kSep + kMark);
        MakeOld(path);
    }
#ifndef _WIN32
    // A link at such a name is never followed, even to a dead run's folder.
    const std::string elsewhere = testfiles::MakeDir("sonelle-elsewhere");
    Write(elsewhere + kSep + kMark, ThisRunLater());
    Write(elsewhere + kSep + kPart, "another folder's file");
    ASSERT_EQ(symlink(elsewhere.c_str(), (dir_ + kSep + ".sonelle-11111111").c_str()), 0);
#endif

    OutputFile output;
    ASSERT_TRUE(output.Inspect((dir_ + kSep + "clip.WAV").c_str()));
    ASSERT_EQ(output.CreateTemporary(), FileError::None);
    const std::set<std::string> listed = Listing(dir_);
    for (const Folder& folder : folders) {
        EXPECT_EQ(listed.count(folder.name), folder.removed ? 0u : 1u) << folder.name;
        if (folder.removed) continue;
        std::set<std::string> expected(folder.files.begin(), folder.files.end());
        if (!folder.mark.empty()) expected.insert(kMark);
        EXPECT_EQ(Listing(dir_ + kSep + folder.name), expected) << folder.name;
    }
#ifndef _WIN32
    EXPECT_EQ(listed.count(".sonelle-11111111"), 1u);
    EXPECT_EQ(Listing(elsewhere), (std::set<std::string>{kMark, kPart}));
    testfiles::Remove(elsewhere);
#endif
    output.Discard();
}

#ifndef _WIN32  // FUSE, processes and signals
// One folder seen through two FUSE mounts (bindfs), as two clients of a network
// share see it, each with locks of its own. Needs root and FUSE, as in CI.
class TwoMounts : public ::testing::Test {
protected:
    void SetUp() override {
        backing_ = testfiles::MakeDir("sonelle-share");
        for (std::string* mount : {&one_, &two_}) *mount = testfiles::MakeDir("sonelle-mount");
        if (geteuid() != 0) GTEST_SKIP() << "FUSE mounts need root here";
        if (std::system("command -v bindfs >/dev/null") != 0) GTEST_SKIP() << "bindfs is missing (scripts/install-deps)";
        for (const std::string& mount : {one_, two_}) {
            if (std::system(("bindfs '" + backing_ + "' '" + mount + "' 2>/dev/null").c_str()) != 0) {
                GTEST_SKIP() << "FUSE cannot run here (no /dev/fuse, or no permission to mount)";
            }
            mounted_.push_back(mount);
        }
    }
    void TearDown() override {
        for (const std::string& mount : mounted_) std::system(("umount '" + mount + "'").c_str());
        for (const std::string& dir : {one_, two_, backing_}) testfiles::Remove(dir);
    }
    std::string backing_, one_, two_;
    std::vector<std::string> mounted_;
};

// A run on one mount never touches the live working folder of a run on the
// other; once that run is over (killed, so that its folder is left), the next
// run on either mount removes what it left.
TEST_F(TwoMounts, ARunOnOneMountNeverTouchesTheOthersLiveFolder) {
    int ready[2], told[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(told), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {  // the other run, on the first mount, which waits to be killed
        OutputFile output;
        const bool made = output.Inspect((one_ + "/theirs.WAV").c_str()) && output.CreateTemporary() == FileError::None;
        if (made) Write(output.TemporaryPath(), "the other run's sound");
        const char word = made ? 'y' : 'n';
        [[maybe_unused]] const ssize_t said = write(ready[1], &word, 1);
        char never;
        [[maybe_unused]] const ssize_t heard = read(told[0], &never, 1);
        _exit(0);
    }
    char word = 0;
    ASSERT_EQ(read(ready[0], &word, 1), 1);
    ASSERT_EQ(word, 'y');
    const std::set<std::string> live = Listing(backing_);
    ASSERT_EQ(live.size(), 1u);
    const std::string folder = *live.begin();

    // Runs on the second mount, while the other lives: its folder stays whole.
    for (int run = 0; run < 2; ++run) {
        OutputFile output;
        ASSERT_TRUE(output.Inspect((two_ + "/ours.WAV").c_str()));
        ASSERT_EQ(output.CreateTemporary(), FileError::None);
        EXPECT_EQ(Listing(backing_).size(), 2u);
        output.Discard();
    }
    EXPECT_EQ(Listing(backing_), live);
    EXPECT_EQ(Listing(one_ + "/" + folder), (std::set<std::string>{"made-by-sonelle", "sound.WAV.part"}));
    EXPECT_EQ(ReadAll(two_ + "/" + folder + "/sound.WAV.part"), "the other run's sound");

    // Killed, it leaves its folder; the next run, on either mount, removes it.
    kill(other, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(Listing(backing_), live);
    OutputFile next;
    ASSERT_TRUE(next.Inspect((two_ + "/ours.WAV").c_str()));
    ASSERT_EQ(next.CreateTemporary(), FileError::None);
    EXPECT_EQ(Listing(backing_).count(folder), 0u);
    next.Discard();
    EXPECT_TRUE(Listing(backing_).empty());
    for (int fd : {ready[0], ready[1], told[0], told[1]}) close(fd);
}
#endif

// A source must be a file with an end: a device or a pipe would be read for
// ever (/dev/zero) or once. What cannot be opened is left to the engine.
TEST_F(Files, OnlyAFileIsTakenAsASource) {
    Write(dir_ + kSep + "clip.mp4", "x");
    struct Case {
        std::string path;
        SourceKind kind;
    };
    std::vector<Case> cases = {
        {dir_ + kSep + "clip.mp4", SourceKind::File},
        {dir_ + kSep + "missing.mp4", SourceKind::Unknown},
#ifdef _WIN32
        {"NUL", SourceKind::NotAFile},
#else
        {"/dev/zero", SourceKind::NotAFile},
        {"/dev/null", SourceKind::NotAFile},
        {dir_ + "/pipe", SourceKind::NotAFile},
        {dir_ + "/socket", SourceKind::NotAFile},
        {dir_ + "/link-to-zero", SourceKind::NotAFile},
#endif
    };
#ifndef _WIN32
    ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir_ + "/link-to-zero").c_str()), 0);
    const int unixSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", dir_.c_str());
    ASSERT_EQ(bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A disk, where the machine has one to look at (a loop device, say).
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
        if (entry.is_block_file()) {
            cases.push_back({entry.path().string(), SourceKind::NotAFile});
            break;
        }
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SourceFile source;
        EXPECT_EQ(source.Open(c.path.c_str()), c.kind);
        // Only a file is held: nothing else is checked at the end.
        EXPECT_TRUE(source.ReadToItsEnd());
    }
#ifndef _WIN32
    close(unixSocket);
#endif
    SourceFile device;
#ifdef _WIN32
    device.Open("NUL");
    EXPECT_EQ(NotAFileMessage(device), "\"NUL\" is not a file (it is a device or a pipe), so it holds no video to take "
                                        "a sound track from.\n\nChoose a video file and try again.");
#else
    device.Open("/dev/zero");
    EXPECT_EQ(NotAFileMessage(device), "\"/dev/zero\" is not a file (it is a device or a pipe), so it holds no video "
                                        "to take a sound track from.\n\nChoose a video file and try again.");
#endif
}

// The engine ends a source cut short under it as if the media had ended: the
// file held open tells. One that grew (still being recorded) was read as far
// as it went.
TEST_F(Files, ASourceThatShrankWhileReadIsNotReadToItsEnd) {
    const std::string path = dir_ + kSep + "clip.mp4";
    struct Case {
        const char* name;
        std::uintmax_t sizeAfter;  // the file starts with 1000 bytes
        bool readToItsEnd;
    } const cases[] = {
        {"unchanged", 1000, true},
        {"grown", 5000, true},
        {"cut short", 400, false},
        {"emptied", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, std::string(1000, 'v'));
        SourceFile source;
        ASSERT_EQ(source.Open(path.c_str()), SourceKind::File);
        std::filesystem::resize_file(path, c.sizeAfter);
        EXPECT_EQ(source.ReadToItsEnd(), c.readToItsEnd);
        SourceFile moved = std::move(source);  // what is held moves with it
        EXPECT_EQ(moved.ReadToItsEnd(), c.readToItsEnd);
        EXPECT_TRUE(source.ReadToItsEnd());
        moved.Close();
        EXPECT_TRUE(moved.ReadToItsEnd());
    }
    SourceFile source;
    source.Open(path.c_str());
    EXPECT_EQ(CutShortMessage(source), "The video \"" + path +
                                            "\" could not be read to its end: it was cut short, or its disk could no "
                                            "longer be read, while the sound track was being extracted.\n\nNo file "
                                            "was changed.");
}

TEST(Clock, SecondsOfDayIsTheLocalTimeOfDay) {
    // Read around the call, so that a second turning over in between is allowed.
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    const std::int32_t seconds = SecondsOfDay();
    GetLocalTime(&after);
    auto of = [](const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; };
    EXPECT_TRUE(seconds == of(before) || seconds == of(after)) << seconds;
}

#ifdef _WIN32
// The engine takes UTF-8 names. Where the 8-bit calls speak another code page
// (this test program has no manifest selecting UTF-8, so under Windows it has
// the system's, as the program has on Windows that ignores that setting), the
// name is converted; where they speak UTF-8 it passes unchanged.
TEST(EngineFileName, ReachesTheEngineInUtf8) {
    auto encode = [](UINT codePage, const std::u16string& text) {
        std::string out(text.size() * 4, '\0');
        const int n = WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(text.c_str()),
                                          static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()),
                                          nullptr, nullptr);
        out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return out;
    };
    for (const std::u16string& name : {std::u16string(u"C:\\Vid\u00e9os\\caf\u00e9 \u00e0 l'\u00e9t\u00e9.mp4"),
                                       std::u16string(u"C:\\Videos\\clip.mp4")}) {
        const std::string system = encode(CP_ACP, name), utf8 = encode(CP_UTF8, name);
        SCOPED_TRACE(utf8);
        ASSERT_FALSE(system.empty());
        std::string converted = "left over";
        ASSERT_TRUE(EngineFileName(system.c_str(), converted));
        EXPECT_EQ(converted, utf8);
    }
    std::string converted = "left over";
    ASSERT_TRUE(EngineFileName("", converted));
    EXPECT_EQ(converted, "");
}
#else
// A name here is bytes: it reaches the engine as it is, UTF-8 or not.
TEST(EngineFileName, ReachesTheEngineAsItIs) {
    for (const char* name : {"/v/caf\xc3\xa9.mp4", "/v/caf\xe9 \xff.mp4", "", "C:\\v\\clip.mp4"}) {
        std::string given = "left over";
        ASSERT_TRUE(EngineFileName(name, given));
        EXPECT_EQ(given, name);
    }
}
#endif

}  // namespace
