#include <string>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "SonelleDlg.h"

namespace {

void PostToWindow(UINT message, LPARAM lParam) {
    CSonelleDlg* window = g_conversion.mainWindow;
    if (window) ::PostMessageA(window->m_hWnd, message, 0, lParam);
}

}  // namespace

void ReleasePlayerAndEngine() {
    libvlc_media_player_release(g_conversion.player);
    g_conversion.player = nullptr;
    // The media holds a reference to the instance: kept, it would keep the
    // whole engine of every failed attempt alive.
    if (libvlc_media_t* media = g_conversion.media.exchange(nullptr)) libvlc_media_release(media);
    libvlc_release(g_conversion.engine);
    g_conversion.engine = nullptr;
}

UINT ConversionWorker(LPVOID) {
    if (libvlc_media_player_play(g_conversion.player) < 0) {
        g_conversion.output.Discard();
        g_conversion.workerHoldsOutput = 0;
        g_conversion.source.Close();
        PostToWindow(WM_CONVERT_PROGRESS, 0);  // the bar shows no work under way
        ::MessageBoxA(nullptr, kConvertError, "", MB_OK);
        ReleasePlayerAndEngine();
        g_conversion.busy = 0;
        return 0;
    }

    const std::int32_t start = SecondsOfDay();
    std::uint32_t steps = 0;
    std::int32_t lastPostClock = start;
    std::int32_t lastClock = start;
    std::uint32_t missed = 0;                 // seconds that a stall left to catch up
    constexpr std::int32_t kLongestStall = 60;  // a longer move of the clock is a jump
    bool cancelled = false;
    // A failure of the output that is certain while the engine still works.
    OutputOutcome failedEarly = OutputOutcome::Saved;
    std::int32_t lastWatchClock = start;
    for (;;) {
        const std::int32_t now = SecondsOfDay();
        const std::uint32_t elapsed = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(start);
        // libvlc 3.0 may answer "not playing" before playback has really begun:
        // the player is not asked during the first five seconds.
        if (elapsed > 5 && libvlc_media_player_is_playing(g_conversion.player) == 0) break;
        // One position per elapsed second. Seconds that passed while the worker
        // stalled (a busy machine) are caught up, one position per pass. A jump
        // of the clock (midnight, a change of time) is no time that passed: what
        // it leaves is worked off at one position per clock second, so as not to
        // bury the window's queue.
        const std::int32_t moved = now - lastClock;
        if (moved > 0 && moved <= kLongestStall) missed += static_cast<std::uint32_t>(moved);
        lastClock = now;
        if (elapsed > steps && (missed > 0 || now != lastPostClock)) {
            if (missed > 0) --missed;
            ++steps;
            lastPostClock = now;
            PostToWindow(WM_CONVERT_PROGRESS, static_cast<LPARAM>(steps % 16));
        }
        if (elapsed <= steps) missed = 0;
        // Once a second the file the engine writes is looked at: a full disk,
        // a WAV too long for its format or for the disk is said at once.
        if (now != lastWatchClock) {
            lastWatchClock = now;
            if (g_conversion.output.Watch(libvlc_media_player_get_time(g_conversion.player), &failedEarly)) break;
        }
        Sleep(0);
        if (g_conversion.cancelRequested) {
            cancelled = true;
            break;
        }
    }

    libvlc_media_player_stop(g_conversion.player);  // the WAV muxer writes its sizes now
    ReleasePlayerAndEngine();

    // A cancelled conversion leaves nothing behind; a finished one is judged
    // before it takes the output name, and a failure says why. The engine ends
    // a source cut short under it, or one it could no longer read, as if the
    // media had ended: the source is checked first. A failure the watch made
    // certain comes before both, and a cancel pressed up to the rename is
    // honoured.
    std::string failure;
    if (failedEarly != OutputOutcome::Saved) {
        failure = g_conversion.output.OutcomeMessage(failedEarly, 0);
    } else if (!cancelled && !g_conversion.source.ReadToItsEnd()) {
        failure = g_conversion.source.CutShortMessage();
    }
    g_conversion.source.Close();
    bool discarded = false;  // by the user, who chose not to retry: nothing more to say
    if (!cancelled && failure.empty()) {
        DWORD error = 0;
        OutputOutcome outcome = g_conversion.output.Finish(&error, g_conversion.cancelRequested);
        cancelled = outcome == OutputOutcome::Cancelled;
        // The finished WAV is kept while the user closes the program that holds
        // a file in the way.
        while (outcome == OutputOutcome::InUse) {
            g_conversion.askingToRetry = 1;
            const int answer =
                ::MessageBoxA(nullptr, g_conversion.output.InUseQuestion().c_str(), "", MB_RETRYCANCEL | MB_ICONWARNING);
            if (g_conversion.askingToRetry.exchange(0) == 0) return 0;  // the session ended and took the output
            if (answer != IDRETRY) break;
            outcome = g_conversion.output.Rename(&error);
        }
        discarded = outcome == OutputOutcome::InUse;
        if (outcome != OutputOutcome::Saved && !discarded && !cancelled) failure = g_conversion.output.OutcomeMessage(outcome, error);
    }
    if (cancelled || discarded || !failure.empty()) g_conversion.output.Discard();
    g_conversion.workerHoldsOutput = 0;
    if (!failure.empty() || discarded) {
        PostToWindow(WM_CONVERT_PROGRESS, 0);
        if (!failure.empty()) ::MessageBoxA(nullptr, failure.c_str(), "", MB_OK);
        g_conversion.busy = 0;
        return 0;
    }
    PostToWindow(WM_CONVERT_DONE, 0);
    return 0;
}
