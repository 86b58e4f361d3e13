// The engine set-up that every conversion uses: its arguments, the output
// chain, and how the chain reaches the player.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "EngineSetup.h"
#include "GuardedText.h"

namespace {

// Two transcode stages: the first resamples and mixes down in float, the second
// only converts to 16-bit. In a single stage the engine resamples after the
// conversion to 16-bit, on 16-bit data, and soxr then dithers its 16-bit output
// (4 dB more noise on a quiet tone). A bit rate means nothing to PCM and is left out.
const char* const kChainFormat =
    "#transcode{acodec=fl32,channels=2,samplerate=44100}:transcode{acodec=s16l,channels=2,samplerate=44100}"
    ":standard{access=file,mux=wav,dst=\"%s\"}";

// Inside a quoted chain value the engine reads a backslash as an escape before
// '"', '\'' and '\\'; escaping those three keeps any file name a plain value.
bool EscapeChainValue(const char* text, GuardedText& out) {
    std::uint32_t at = 0;
    for (const char* p = text; *p; ++p) {
        bool special = *p == '"' || *p == '\'' || *p == '\\';
        if (at + (special ? 2u : 1u) + 1 > out.capacity) return false;
        if (special) out.storage[at++] = '\\';
        out.storage[at++] = *p;
    }
    out.storage[at] = '\0';
    return true;
}

// What the stages reading a source say only when they lost some of its sound
// (measured on damaged and cut files; good ones of each kind never say it):
// MP4 with its sound cut off ("track ... will be disabled (eof?)", "out of
// bound child mdat") or its index damaged, AVI with damaged chunks ("need
// resync", "all tracks have failed"), FLAC frames dropped, MPEG-TS out of
// step; and their errors. An MPEG-TS table with a bad checksum (tables repeat
// many times a second) is no loss of sound, nor is a damaged video packet
// (warnings only).
constexpr const char* kLostDataWarnings[] = {"(eof?)",        "out of bound",          "failed reading",
                                             "discarding bytes", "lost synchro",        "need resync",
                                             "all tracks have failed", "cannot create chunks index"};

bool ReadsTheSource(const char* objectType) {
    for (const char* type : {"demux", "stream", "access", "decoder", "packetizer"}) {
        if (objectType && std::strcmp(objectType, type) == 0) return true;
    }
    return false;
}

void OnEngineMessage(void*, int level, const libvlc_log_t* context, const char* format, va_list arguments) {
    if (level < LIBVLC_WARNING) return;
    const char *objectType = nullptr, *header = nullptr;
    uintptr_t id = 0;
    libvlc_log_get_object(context, &objectType, &header, &id);
    if (!ReadsTheSource(objectType)) return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    bool lost = level >= LIBVLC_ERROR && !std::strstr(text, "PSI");
    for (const char* warning : kLostDataWarnings) lost = lost || std::strstr(text, warning);
    if (lost) ++g_conversion.readTroubles;
}

}  // namespace

void WatchWhatTheEngineSays(libvlc_instance_t* engine) {
    g_conversion.readTroubles = 0;
    libvlc_log_set(engine, OnEngineMessage, nullptr);
}

bool FormatChain(const char* outputPath, GuardedText& escaped, GuardedText& chain) {
    return EscapeChainValue(outputPath, escaped) &&
           std::snprintf(chain.storage, chain.capacity, kChainFormat, escaped.storage) < static_cast<int>(chain.capacity);
}

libvlc_instance_t* NewEngine(const char* chain) {
    // The soxr resampler on float samples keeps the length within a codec frame,
    // passes 20 kHz and removes what lies above 22.05 kHz instead of folding it
    // back, at a third of the speex resampler's time (speex rebuilds its filter on
    // every block). Quality 3 costs no more than 2 here and keeps 20 kHz within
    // 0.01 dB (2 loses 0.2 dB); 1 loses 23 dB at 20 kHz, 0 folds 23 kHz back, and
    // 4 holds back more of the end (35 ms short on AAC).
    // libavcodec decodes AAC faster than faad, which also ends 33 ms short.
    // Only instance arguments reach the transcoder: media options do not.
    //
    // The very end of some sources never reaches the WAV, and no argument here,
    // nor when the player is stopped, brings it back (libvlc 3.0.23 and 3.0.24):
    // - In stream output every track passes a packetizer. PCM and Opus have
    //   none of their own and get the "copy" one, which hands out a block only
    //   when the next arrives and returns nothing when drained: the last block
    //   read is lost (the last 50 ms of a WAV or a 16-bit MOV, a Matroska PCM
    //   track's last packet, a 24-bit MOV's last chunk, so an audio-only one
    //   holding its PCM in one chunk gives no sound at all).
    // - The FLAC packetizer takes a last frame shorter than the stream's block
    //   size whose size is one of the coded ones (1152, 2304, ...) for no frame
    //   start; when drained, the last two frames together are longer than the
    //   longest frame and it drops them ("discarding bytes as we're over
    //   framesize"): 30 s of 48 kHz FLAC ends 6912 samples short. Other lengths
    //   keep every frame.
    // - The transcoder drains its decoder and encoder, never its filters: the
    //   resampler keeps its last 10 to 13 ms.
    // Measured: 3 s of 48 kHz WAV end 2619 frames short (a 2400-sample block,
    // then the resampler's share), 3 s of 44.1 kHz FLAC come out whole, alike
    // whether the player is stopped as soon as it stops playing, at "Ended" or
    // two seconds later: the engine drains the chain as the stream ends and as it
    // tears it down, and neither drain reaches what those stages keep.
    // libavformat as the demuxer cuts PCM into 1024-sample packets, so a MOV
    // loses less, but it reads every track (the video too) and cannot help FLAC;
    // another packetizer or resampler quality only moves the loss.
    //
    // A player makes an audio output as it is created, whether it plays to the
    // sound card or not: by default the first that works, which connects to the
    // user's sound server (PulseAudio, PipeWire) and writes its cookie into the
    // home folder. The engine's do-nothing output is named instead; where an
    // engine lacks it, the player has no audio output, which a conversion never
    // uses.
    //
    // Where the program has its own plug-ins (UseOwnEnginePlugins, once as the
    // program starts), they take the place of those three stages and of the ASF
    // demuxer, which drops a WMA track's last packet where an index follows the
    // data; the engine built for Windows has the same changes at their source
    // (engine/patches).
    // An AVI whose index is damaged is read by its chunks instead: asked what to
    // do with one (the default), the engine gets no answer and stops at the
    // damage; a damaged 2 s AVI then gave 1.2 s of sound, and 2 s rebuilt. The
    // pass over the chunks cost no measurable time on a 10-minute AVI.
    const char* arguments[] = {"-I",    "dummy", "--ignore-config",         "--plugin-path=./plugins",
                               "--sout", chain,  "--audio-resampler=soxr", "--soxr-resampler-quality=3",
                               "--codec=avcodec,any", "--avi-index=1", "--aout=adummy"};
    const int count = static_cast<int>(sizeof arguments / sizeof arguments[0]);
    if (libvlc_instance_t* engine = libvlc_new(count, arguments)) return engine;
    // An engine built without the soxr plug-in knows no soxr option, and one
    // unknown option fails the whole instance: such an engine still converts,
    // with its own resampler, given the other arguments.
    const char** end = std::remove_if(arguments, arguments + count,
                                      [](const char* argument) {
                                          return std::strncmp(argument, "--", 2) == 0 && std::strstr(argument, "soxr");
                                      });
    return libvlc_new(static_cast<int>(end - arguments), arguments);
}

void AttachChain(libvlc_media_t* media, const char* chain) {
    // libvlc 3.0 no longer applies the instance's --sout to its players: the media
    // carries the same chain as an option, or the engine plays to the sound card.
    std::string option = std::string(":sout=") + chain;
    libvlc_media_add_option(media, option.c_str());
    // The WAV muxer refuses video anyway; without this the engine still reads
    // and packetizes the whole video track (471 MB for 20 minutes of 720p).
    libvlc_media_add_option(media, ":no-sout-video");
    // By default every track goes down the chain and the WAV takes whichever
    // sound track reaches it first; only the selected ones go (the track a
    // player plays first: the one marked default, or else the first).
    libvlc_media_add_option(media, ":no-sout-all");
}
