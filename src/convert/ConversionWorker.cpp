#include <algorithm>
#include <string>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "SonelleDlg.h"

namespace {

void PostToWindow(UINT message, LPARAM lParam) {
    CSonelleDlg* window = g_conversion.mainWindow;
    if (window) ::PostMessageA(window->m_hWnd, message, 0, lParam);
}

// Asks the user about the finished WAV the worker holds; none is asked once a
// cancel was (the window's Cancel, or a session that ended just before). 0
// when the session ended during the question and took the output: the worker
// must leave it alone then.
int AskHoldingTheWav(const std::string& text, UINT type) {
    g_conversion.askingUser = 1;
    const int answer = g_conversion.cancelRequested ? IDCANCEL : ::MessageBoxA(nullptr, text.c_str(), "", type);
    return g_conversion.askingUser.exchange(0) == 0 ? 0 : answer;
}

// How the WAV of a conversion that ran to its end is settled.
enum class Settled { Saved, Cancelled, KeptAsItWas, Failed, TakenBySessionEnd };

// Judges the WAV the engine wrote and gives it the output name, asking the
// user where a WAV clearly shorter than its source, or a file in the way,
// needs them. `failure` receives what to say when it fails.
Settled SettleTheWav(std::int64_t declared, std::string& failure) {
    OutputFile& output = g_conversion.output;
    DWORD error = 0;
    OutputOutcome outcome = output.Check(&error);
    // A damaged or half-downloaded video gives a WAV that looks finished: the
    // user decides whether what could be read is worth keeping.
    if (outcome == OutputOutcome::Saved &&
        IsClearlyShort(output.WrittenMilliseconds(), declared, g_conversion.readTroubles > 0)) {
        const int answer = AskHoldingTheWav(output.ShortQuestion(declared), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        if (answer == 0) return Settled::TakenBySessionEnd;
        if (g_conversion.cancelRequested) return Settled::Cancelled;
        if (answer != IDYES) return Settled::KeptAsItWas;
    }
    // The last moment a cancel can still keep what the output name holds.
    if (outcome == OutputOutcome::Saved) {
        outcome = g_conversion.cancelRequested ? OutputOutcome::Cancelled : output.Rename(&error);
    }
    // The finished WAV is kept while the user closes the program that holds a
    // file in the way.
    while (outcome == OutputOutcome::InUse) {
        const int answer = AskHoldingTheWav(output.InUseQuestion(), MB_RETRYCANCEL | MB_ICONWARNING);
        if (answer == 0) return Settled::TakenBySessionEnd;
        if (g_conversion.cancelRequested) return Settled::Cancelled;
        if (answer != IDRETRY) return Settled::KeptAsItWas;
        outcome = output.Rename(&error);
    }
    if (outcome == OutputOutcome::Saved) return Settled::Saved;
    if (outcome == OutputOutcome::Cancelled) return Settled::Cancelled;
    failure = output.OutcomeMessage(outcome, error);
    return Settled::Failed;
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
    std::int64_t declared = 0;  // the length the source declares (ms), once known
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
            declared = std::max(declared, libvlc_media_player_get_length(g_conversion.player));
            if (g_conversion.output.Watch(libvlc_media_player_get_time(g_conversion.player), &failedEarly)) break;
        }
        Sleep(0);
        if (g_conversion.cancelRequested) {
            cancelled = true;
            break;
        }
    }

    declared = std::max(declared, libvlc_media_player_get_length(g_conversion.player));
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
    const Settled settled =
        cancelled ? Settled::Cancelled : failure.empty() ? SettleTheWav(declared, failure) : Settled::Failed;
    if (settled == Settled::TakenBySessionEnd) return 0;
    if (settled != Settled::Saved) g_conversion.output.Discard();
    g_conversion.workerHoldsOutput = 0;
    if (settled == Settled::Failed || settled == Settled::KeptAsItWas) {
        PostToWindow(WM_CONVERT_PROGRESS, 0);
        if (!failure.empty()) ::MessageBoxA(nullptr, failure.c_str(), "", MB_OK);
        g_conversion.busy = 0;
        return 0;
    }
    PostToWindow(WM_CONVERT_DONE, settled == Settled::Saved ? kConvertDoneSaved : 0);
    return 0;
}
