// The worker, in two steps: watch the engine while it works (the bar's pace,
// the file it writes, a cancel), then settle what it wrote (judge, ask, save
// or remove, say why).
#include "ConversionWorker.h"

#include <algorithm>
#include <string>
#include <vlc/vlc.h>

#include "Clock.h"
#include "ConversionState.h"
#include "DeclaredLengthFile.h"
#include "EngineSetup.h"
#include "Messages.h"

namespace {

void PostToWindow(UINT message, LPARAM lParam) {
    CWnd* window = g_conversion.mainWindow;
    if (window) ::PostMessageA(window->m_hWnd, message, 0, lParam);
}

// The bar's pace: one position per elapsed second. Seconds that passed while
// the worker stalled (a busy machine) are caught up, one position per pass. A
// jump of the clock (midnight, a change of time) is no time that passed: what
// it leaves is worked off at one position per clock second, so as not to bury
// the window's queue.
class Pace {
public:
    explicit Pace(std::int32_t start) : start_(start), lastPostClock_(start), lastClock_(start) {}
    std::uint32_t Elapsed(std::int32_t now) const {
        return static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(start_);
    }
    void Step(std::int32_t now) {
        constexpr std::int32_t kLongestStall = 60;  // a longer move of the clock is a jump
        const std::uint32_t elapsed = Elapsed(now);
        const std::int32_t moved = now - lastClock_;
        if (moved > 0 && moved <= kLongestStall) missed_ += static_cast<std::uint32_t>(moved);
        lastClock_ = now;
        if (elapsed > steps_ && (missed_ > 0 || now != lastPostClock_)) {
            if (missed_ > 0) --missed_;
            ++steps_;
            lastPostClock_ = now;
            PostToWindow(WM_CONVERT_PROGRESS, static_cast<LPARAM>(steps_ % 16));
        }
        if (elapsed <= steps_) missed_ = 0;
    }

private:
    std::int32_t start_;
    std::uint32_t steps_ = 0;
    std::int32_t lastPostClock_;
    std::int32_t lastClock_;
    std::uint32_t missed_ = 0;  // seconds that a stall left to catch up
};

// How the watch ended.
struct Watched {
    bool cancelled = false;
    // A failure of the output that is certain while the engine still works.
    OutputOutcome failedEarly = OutputOutcome::Saved;
    std::int64_t declared = 0;  // the length the engine gives the source (ms), once known
    DeclaredLength stated;      // what the source itself states
    FoundTracks found = FoundTracks::Unknown;
};

// The sound's length as the source states it, or else as the engine gives it,
// which is an estimate at best.
DeclaredLength SoundLength(DeclaredLength stated, std::int64_t engineMs) {
    if (stated.authority == LengthAuthority::None && engineMs > 0) {
        stated.ms = engineMs;
        stated.authority = LengthAuthority::Estimate;
    }
    return stated;
}

// Why the engine gave no sound, told truly: an MP4 or MOV whose index is
// damaged or cut off with its end looks to the engine like a video without
// sound or a file it does not know; a sound track the source lists and the
// engine could not read is one it could not decode.
FoundTracks WhyNoSound(FoundTracks found, const DeclaredLength& stated) {
    if (found == FoundTracks::Sound) return found;
    if (stated.indexBroken) return FoundTracks::IndexBroken;
    return stated.soundDeclared && found == FoundTracks::NoSound ? FoundTracks::Sound : found;
}

// What the engine found in the video as it read it: a source without a track
// is one it could not read at all.
FoundTracks TracksFound(libvlc_media_t* media) {
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = media ? libvlc_media_tracks_get(media, &tracks) : 0;
    bool sound = false;
    for (unsigned i = 0; i < count; ++i) sound = sound || tracks[i]->i_type == libvlc_track_audio;
    if (tracks) libvlc_media_tracks_release(tracks, count);
    return count == 0 ? FoundTracks::None : sound ? FoundTracks::Sound : FoundTracks::NoSound;
}

// The engine's own word on the player: that playback began, and that it
// ended (the source's end, or an error). The engine says it on its own
// threads, once the player has been started.
std::atomic<bool> g_playbackBegan{false};
std::atomic<bool> g_playbackEnded{false};

void OnPlayerEvent(const libvlc_event_t* event, void*) {
    if (event->type == libvlc_MediaPlayerPlaying) g_playbackBegan = true;
    else g_playbackEnded = true;
}

void ListenToPlayer(libvlc_media_player_t* player) {
    g_playbackBegan = false;
    g_playbackEnded = false;
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    for (libvlc_event_e type : {libvlc_MediaPlayerPlaying, libvlc_MediaPlayerEndReached,
                                libvlc_MediaPlayerEncounteredError}) {
        libvlc_event_attach(events, type, OnPlayerEvent, nullptr);
    }
}

// Whether the engine has stopped working on the source. libvlc 3.0 may answer
// "not playing" before playback has really begun: the player is not asked
// during the first five seconds, unless the engine's own events (heard for the
// later videos of a run of several) say that playback began or ended.
bool EngineStopped(std::uint32_t elapsed) {
    if (g_conversion.endOnEngineEvent) {
        if (g_playbackEnded) return true;
        if (g_playbackBegan && libvlc_media_player_is_playing(g_conversion.player) == 0) return true;
    }
    return elapsed > 5 && libvlc_media_player_is_playing(g_conversion.player) == 0;
}

// Watch: paces the bar until the engine stops, the output fails for certain
// or the user cancels.
Watched Watch() {
    Watched watched;
    const std::int32_t start = SecondsOfDay();
    Pace pace(start);
    std::int32_t lastWatchClock = start;
    for (;;) {
        const std::int32_t now = SecondsOfDay();
        if (EngineStopped(pace.Elapsed(now))) break;
        pace.Step(now);
        // Once a second the file the engine writes is looked at: a full disk,
        // a WAV too long for its format or for the disk is said at once.
        if (now != lastWatchClock) {
            lastWatchClock = now;
            watched.declared = std::max(watched.declared, libvlc_media_player_get_length(g_conversion.player));
            if (g_conversion.output.Watch(libvlc_media_player_get_time(g_conversion.player), &watched.failedEarly)) break;
        }
        Sleep(0);
        if (g_conversion.cancelRequested) {
            watched.cancelled = true;
            break;
        }
    }
    watched.declared = std::max(watched.declared, libvlc_media_player_get_length(g_conversion.player));
    return watched;
}

// A conversion that ends without a WAV: the bar back at its start, and why
// (nothing when the user chose so), said now or kept for the list of several.
void EndWithoutWav(const std::string& failure) {
    PostToWindow(WM_CONVERT_PROGRESS, 0);
    if (g_conversion.collectFailures) {
        // The window clears `busy` and starts the next video as it takes this.
        g_conversion.failure = failure;
        PostToWindow(WM_CONVERT_DONE, kConvertDoneFailed);
        return;
    }
    if (!failure.empty()) ::MessageBoxA(nullptr, failure.c_str(), "", MB_OK);
    g_conversion.busy = 0;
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

// Gives a checked WAV the output name. The finished WAV is kept while the
// user closes the program that holds a file in the way.
Settled Rename(OutputFile& output, std::string& failure) {
    FileError error = FileError::None;
    // The last moment a cancel can still keep what the output name holds.
    OutputOutcome outcome = g_conversion.cancelRequested ? OutputOutcome::Cancelled : output.Rename(&error);
    while (outcome == OutputOutcome::InUse) {
        const int answer = AskHoldingTheWav(InUseQuestion(output), MB_RETRYCANCEL | MB_ICONWARNING);
        if (answer == 0) return Settled::TakenBySessionEnd;
        if (g_conversion.cancelRequested) return Settled::Cancelled;
        if (answer != IDRETRY) return Settled::KeptAsItWas;
        outcome = output.Rename(&error);
    }
    if (outcome == OutputOutcome::Saved) return Settled::Saved;
    if (outcome == OutputOutcome::Cancelled) return Settled::Cancelled;
    failure = OutcomeMessage(output, outcome, error);
    return Settled::Failed;
}

// Judges the WAV the engine wrote and gives it the output name, asking the
// user where a WAV clearly shorter than its source needs them. `failure`
// receives what to say when it fails.
Settled Judge(const DeclaredLength& declared, FoundTracks found, std::string& failure) {
    OutputFile& output = g_conversion.output;
    FileError error = FileError::None;
    const OutputOutcome outcome = output.Check(&error);
    if (outcome != OutputOutcome::Saved) {
        failure = OutcomeMessage(output, outcome, error, g_conversion.source.Path(), found);
        return Settled::Failed;
    }
    // A damaged or half-downloaded video gives a WAV that looks finished: the
    // user decides whether what could be read is worth keeping.
    if (IsClearlyShort(output.WrittenMilliseconds(), declared, g_conversion.readTroubles > 0)) {
        const int answer = AskHoldingTheWav(ShortQuestion(output, declared.ms), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        if (answer == 0) return Settled::TakenBySessionEnd;
        if (g_conversion.cancelRequested) return Settled::Cancelled;
        if (answer != IDYES) return Settled::KeptAsItWas;
    }
    return Rename(output, failure);
}

// Settle: a cancelled conversion leaves nothing behind; a finished one is
// judged before it takes the output name, and a failure says why. The engine
// ends a source cut short under it, or one it could no longer read, as if the
// media had ended: the source is checked first. A failure the watch made
// certain comes before both, and a cancel pressed up to the rename is
// honoured.
void Settle(const Watched& watched) {
    std::string failure;
    if (watched.failedEarly != OutputOutcome::Saved) {
        failure = OutcomeMessage(g_conversion.output, watched.failedEarly, FileError::None);
    } else if (!watched.cancelled && !g_conversion.source.ReadToItsEnd()) {
        failure = CutShortMessage(g_conversion.source);
    }
    const DeclaredLength declared = SoundLength(StillStated(watched.stated, g_conversion.source.Handle()), watched.declared);
    g_conversion.source.Close();
    const Settled settled =
        watched.cancelled ? Settled::Cancelled : failure.empty() ? Judge(declared, watched.found, failure) : Settled::Failed;
    if (settled == Settled::TakenBySessionEnd) return;
    if (settled != Settled::Saved) g_conversion.output.Discard();
    g_conversion.workerHoldsOutput = 0;
    if (settled == Settled::Failed || settled == Settled::KeptAsItWas) {
        EndWithoutWav(failure);
        return;
    }
    PostToWindow(WM_CONVERT_DONE, settled == Settled::Saved ? kConvertDoneSaved : 0);
}

}  // namespace

void ReleasePlayerAndEngine() {
    if (libvlc_media_player_t* player = g_conversion.player.exchange(nullptr)) libvlc_media_player_release(player);
    // The media holds a reference to the instance: kept, it would keep the
    // whole engine of every failed attempt alive.
    if (libvlc_media_t* media = g_conversion.media.exchange(nullptr)) libvlc_media_release(media);
    if (libvlc_instance_t* engine = g_conversion.engine.exchange(nullptr)) libvlc_release(engine);
}

UINT ConversionWorker(LPVOID) {
    ListenToPlayer(g_conversion.player);
    if (libvlc_media_player_play(g_conversion.player) < 0) {
        g_conversion.output.Discard();
        g_conversion.workerHoldsOutput = 0;
        g_conversion.source.Close();
        ReleasePlayerAndEngine();
        EndWithoutWav(LoadMessage(IDS_CONVERT_ERROR));
        return 0;
    }
    // Read while the engine starts: what the file says of its sound's length.
    const DeclaredLength stated = ReadDeclaredLength(g_conversion.source.Handle());
    Watched watched = Watch();
    watched.stated = stated;
    libvlc_media_player_stop(g_conversion.player);  // the WAV muxer writes its sizes now
    watched.found = WhyNoSound(TracksFound(g_conversion.media), stated);
    ReleasePlayerAndEngine();
    Settle(watched);
    return 0;
}
