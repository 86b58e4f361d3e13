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
    libvlc_release(g_conversion.engine);
    g_conversion.engine = nullptr;
}

UINT ConversionWorker(LPVOID) {
    if (libvlc_media_player_play(g_conversion.player) < 0) {
        g_conversion.output.Discard();
        ::MessageBoxA(nullptr, kConvertError, "", MB_OK);
        ReleasePlayerAndEngine();
        g_conversion.busy = 0;
        return 0;
    }

    const std::int32_t start = SecondsOfDay();
    std::uint32_t steps = 0;
    std::int32_t lastPostClock = start;
    bool cancelled = false;
    for (;;) {
        const std::int32_t now = SecondsOfDay();
        const std::uint32_t elapsed = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(start);
        // libvlc 3.0 may answer "not playing" before playback has really begun:
        // the player is not asked during the first five seconds.
        if (elapsed > 5 && libvlc_media_player_is_playing(g_conversion.player) == 0) break;
        // One position per elapsed second. After the clock jumps (midnight, a
        // change of time) the difference is huge: catch up at most one step per
        // clock second instead of one per pass, which would bury the window's queue.
        if (elapsed > steps && (elapsed - steps == 1 || now != lastPostClock)) {
            ++steps;
            lastPostClock = now;
            PostToWindow(WM_CONVERT_PROGRESS, static_cast<LPARAM>(steps % 16));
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
    // before it takes the output name, and a failure says why.
    if (cancelled) {
        g_conversion.output.Discard();
    } else {
        DWORD error = 0;
        const OutputOutcome outcome = g_conversion.output.Finish(&error);
        if (outcome != OutputOutcome::Saved) {
            g_conversion.output.Discard();
            ::MessageBoxA(nullptr, g_conversion.output.OutcomeMessage(outcome, error).c_str(), "", MB_OK);
            g_conversion.busy = 0;
            return 0;
        }
    }
    PostToWindow(WM_CONVERT_DONE, 0);
    return 0;
}
