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

constexpr UINT WM_CONVERT_PROGRESS = WM_USER + 10;
constexpr UINT WM_CONVERT_DONE = WM_USER + 11;
// WM_CONVERT_DONE's lParam when the WAV was saved (0: the conversion was
// cancelled), and when it ended without one while failures are collected.
constexpr LPARAM kConvertDoneSaved = 1;
constexpr LPARAM kConvertDoneFailed = 2;

struct ConversionState {
    std::atomic<CWnd*> mainWindow{nullptr};
    std::atomic<libvlc_instance_t*> engine{nullptr};
    std::atomic<libvlc_media_player_t*> player{nullptr};
    std::atomic<libvlc_media_t*> media{nullptr};
    // Set by the start; cleared by the worker as it ends alone, or in a run of
    // several by the window as it takes the worker's WM_CONVERT_DONE.
    std::atomic<std::int32_t> busy{0};
    std::atomic<std::int32_t> cancelRequested{0};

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
    // Set by the window while it converts several videos: a failure is not
    // shown but kept in `failure` (by the start, or by the worker before it
    // posts WM_CONVERT_DONE with kConvertDoneFailed), for one list at the end.
    std::atomic<std::int32_t> collectFailures{0};
    std::string failure;
    // Set by the window for the videos of a run of several after the first:
    // the worker then ends as soon as the engine says that playback, which it
    // said had begun, has stopped, instead of never asking before 5 s.
    std::atomic<std::int32_t> endOnEngineEvent{0};
};

extern ConversionState g_conversion;
