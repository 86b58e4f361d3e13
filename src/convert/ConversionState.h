// The one record of the conversion, shared by the window and the worker. Each
// field has a single writer at any time; every field is an atomic word so that
// a write on one thread is seen by the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "OutputFile.h"
#include "SourceFile.h"
#include "afxwin.h"

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;
class CSonelleDlg;

constexpr UINT WM_CONVERT_PROGRESS = WM_USER + 10;
constexpr UINT WM_CONVERT_DONE = WM_USER + 11;
// WM_CONVERT_DONE's lParam when the WAV was saved (0: the conversion was cancelled).
constexpr LPARAM kConvertDoneSaved = 1;

struct ConversionState {
    std::atomic<CSonelleDlg*> mainWindow{nullptr};
    std::atomic<libvlc_instance_t*> engine{nullptr};
    std::atomic<libvlc_media_player_t*> player{nullptr};
    std::atomic<libvlc_media_t*> media{nullptr};
    std::atomic<std::int32_t> busy{0};
    std::atomic<std::int32_t> cancelRequested{0};
    std::atomic<CWinThread*> workerThread{nullptr};

    // Written by StartConversion before the worker starts, then the worker's:
    // the WAV this conversion makes, and the video it reads.
    OutputFile output;
    // Set by StartConversion before the worker starts; cleared by the worker
    // once the output is settled (saved or removed). The end of the session
    // waits for it.
    std::atomic<std::int32_t> workerHoldsOutput{0};
    // Set by the worker while it asks the user about a finished WAV it holds
    // (a sound track cut short, a file in use at the rename); whoever clears it
    // first settles the output: the worker with the answer, or the end of the
    // session, which discards the WAV.
    std::atomic<std::int32_t> askingUser{0};
    // How often the engine said, while reading the source, that it could not
    // read some of it (counted by its log, on its own threads).
    std::atomic<std::int32_t> readTroubles{0};
    SourceFile source;
};

extern ConversionState g_conversion;

// Seconds since local midnight, 0 to 86399; 0 when the time cannot be broken down.
std::int32_t SecondsOfDay();

// The worker thread's body; its parameter is unused.
UINT ConversionWorker(LPVOID);

// Runs on the user-interface thread when the user asks for a video to convert:
// the one picked in the file dialog, or `chosenPath` (a full path) when given.
void StartConversion(CSonelleDlg& dialog, const char* chosenPath = nullptr);

class GuardedText;
// Splits a full path into folder (with its trailing separator), name and extension.
// 0 when split, 1 when the folder or the name does not fit its buffer.
int SplitPath(const char* fullPath, GuardedText& folder, GuardedText& name, GuardedText& extension);

// Why a path that SplitPath refused, or whose WAV's path would not fit, cannot
// be converted: the program's own first line, then which part is too long (the
// name without its extension, the folder with its separators, or the whole
// path) and how long it may be.
std::string TooLongMessage(const char* path);

// The engine set-up that every conversion uses: the output chain for a WAV at
// `outputPath` (false when it does not fit), the engine instance for a chain,
// and the chain attached to a media.
bool FormatChain(const char* outputPath, GuardedText& escaped, GuardedText& chain);
// A file name as the engine takes it: UTF-8, from the 8-bit calls' code page
// (UTF-8 already where the program's manifest could select it). False when
// the name cannot be converted.
bool EngineFileName(const char* path, std::string& utf8);
// Points this process's engine at the program's own plug-ins where they are
// installed (or built); nothing changes where they are not.
void UseOwnEnginePlugins();
libvlc_instance_t* NewEngine(const char* chain);
// Counts in readTroubles what the engine says of data it could not read.
void WatchWhatTheEngineSays(libvlc_instance_t* engine);
// Whether a WAV of `writtenMs` is clearly shorter than a source that declares
// `declaredMs` (0 or less when it declares none), given whether the engine said
// it could not read some of the source.
bool IsClearlyShort(std::int64_t writtenMs, std::int64_t declaredMs, bool troubled);
void AttachChain(libvlc_media_t* media, const char* chain);

// Releases the player, then the instance, and clears both handles.
void ReleasePlayerAndEngine();
