// The engine set-up that every conversion uses: its arguments, the output
// chain, and how the chain reaches the player.
#include <cstdio>
#include <string>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "GuardedText.h"

namespace {

const char* const kChainFormat =
    "#transcode{acodec=s16l,channels=2,ab=128,samplerate=44100}:standard{access=file,mux=wav,dst=\"%s\"}";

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

}  // namespace

bool FormatChain(const char* outputPath, GuardedText& escaped, GuardedText& chain) {
    return EscapeChainValue(outputPath, escaped) &&
           std::snprintf(chain.storage, chain.capacity, kChainFormat, escaped.storage) < static_cast<int>(chain.capacity);
}

libvlc_instance_t* NewEngine(const char* chain) {
    // The engine's default resampler drops the fractional sample of every block
    // when it converts 48 kHz to 44.1 kHz (about 1 s per 20 minutes, and the tone
    // drifts). The speex resampler keeps the length within a codec frame and is as
    // clean as a reference extractor; soxr was quicker but shorter or noisier.
    // Only an instance argument reaches the transcoder: a media option does not.
    const char* arguments[] = {"-I",     "dummy", "--ignore-config", "--plugin-path=./plugins",
                               "--sout", chain,   "--audio-resampler=speex_resampler"};
    return libvlc_new(static_cast<int>(sizeof arguments / sizeof arguments[0]), arguments);
}

void AttachChain(libvlc_media_t* media, const char* chain) {
    // libvlc 3.0 no longer applies the instance's --sout to its players: the media
    // carries the same chain as an option, or the engine plays to the sound card.
    std::string option = std::string(":sout=") + chain;
    libvlc_media_add_option(media, option.c_str());
    // By default every track goes down the chain and the WAV takes whichever
    // sound track reaches it first; only the selected ones go (the track a
    // player plays first: the one marked default, or else the first).
    libvlc_media_add_option(media, ":no-sout-all");
}
