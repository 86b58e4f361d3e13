#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "SonelleDlg.h"

namespace {

const char* const kConvertError = "There is an Error in Attempting to Convert this File to WAV";

std::uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether this run left its output as it found it (the engine never opened it).
bool OutputUntouched(const struct stat& now) {
    return g_conversion.outputExisted && static_cast<std::uint64_t>(now.st_ino) == g_conversion.outputInode &&
           static_cast<std::int64_t>(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec ==
               g_conversion.outputModified &&
           static_cast<std::int64_t>(now.st_size) == g_conversion.outputSize;
}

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

std::uint64_t WavSampleFrames(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    unsigned char header[12];
    std::uint64_t frames = 0;
    if (std::fread(header, 1, 12, file) == 12 && std::memcmp(header, "RIFF", 4) == 0 &&
        std::memcmp(header + 8, "WAVE", 4) == 0) {
        unsigned blockAlign = 4;
        unsigned char chunk[8];
        while (std::fread(chunk, 1, 8, file) == 8) {
            std::uint32_t size = ReadLe32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                unsigned char fmt[16];
                if (std::fread(fmt, 1, 16, file) != 16) break;
                blockAlign = fmt[12] | (fmt[13] << 8);
                if (blockAlign == 0) blockAlign = 4;
                std::fseek(file, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR);
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                long start = std::ftell(file);
                std::fseek(file, 0, SEEK_END);
                long available = std::ftell(file) - start;
                std::uint64_t bytes = size != 0 && size <= static_cast<std::uint64_t>(available)
                                          ? size
                                          : static_cast<std::uint64_t>(available > 0 ? available : 0);
                frames = bytes / blockAlign;
                break;
            } else {
                std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR);
            }
        }
    }
    std::fclose(file);
    return frames;
}

UINT ConversionWorker(LPVOID) {
    if (libvlc_media_player_play(g_conversion.player) < 0) {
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

    struct stat out {};
    const bool exists = stat(g_conversion.outputPath, &out) == 0;
    const bool untouched = exists && OutputUntouched(out);
    if (!cancelled && (untouched || WavSampleFrames(g_conversion.outputPath) == 0)) {
        // Nothing was converted: not a success, and no empty output left behind.
        if (exists && S_ISREG(out.st_mode) && !untouched) unlink(g_conversion.outputPath);
        ::MessageBoxA(nullptr, kConvertError, "", MB_OK);
        g_conversion.busy = 0;
        return 0;
    }
    PostToWindow(WM_CONVERT_DONE, 0);
    return 0;
}
