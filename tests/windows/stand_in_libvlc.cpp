// A stand-in libvlc.dll for running the program under Wine without the engine:
// it writes a short valid WAV (16-bit stereo, 44.1 kHz, a quarter second of a
// tone) at the chain's dst when played, then reports playing for a few seconds,
// or as long as a source whose first line is "plays N seconds" says: a long
// video, which a test can cancel or kill midway whatever the machine's speed.
// A source that is empty makes no sound: nothing is written, as with a file the
// engine cannot read. File names are UTF-8, as the engine's are. Like an engine
// that would not find its plug-ins, it fails to start when the current folder
// is no longer the program's.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../chain_dst.h"

#define STAND_IN extern "C" __declspec(dllexport)

namespace {

struct Engine {
    std::string destination;  // the chain's dst, with its escapes undone
    std::string source;
    DWORD playedAt = 0;
    DWORD playMilliseconds = 0;
    bool playing = false;
};

Engine g_engine;
int g_instance, g_player, g_media;

// How long the stand-in reports playing unless the source says: a few seconds,
// as a short video would.
constexpr DWORD kPlayMilliseconds = 3000;

void Put(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> Wav() {
    constexpr std::uint32_t kRate = 44100, kFrames = kRate / 4;
    std::vector<unsigned char> wav;
    const std::uint32_t dataBytes = kFrames * 4;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    Put(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(wav, 16, 4);
    Put(wav, 1, 2);  // PCM
    Put(wav, 2, 2);
    Put(wav, kRate, 4);
    Put(wav, kRate * 4, 4);
    Put(wav, 4, 2);
    Put(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put(wav, dataBytes, 4);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const auto sample = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / kRate));
        Put(wav, static_cast<std::uint16_t>(sample), 2);
        Put(wav, static_cast<std::uint16_t>(sample), 2);
    }
    return wav;
}

// The engine takes file names in UTF-8, whatever the process's code page: a
// name that is not UTF-8 names no file.
FILE* OpenUtf8(const std::string& path, const wchar_t* mode) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (units <= 0) return nullptr;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), units) != units) return nullptr;
    return _wfopen(wide.c_str(), mode);
}

// Whether the source has any data, and how long it plays.
bool ReadSource(const std::string& path, DWORD* playMilliseconds) {
    *playMilliseconds = kPlayMilliseconds;
    FILE* f = OpenUtf8(path, L"rb");
    if (!f) return false;
    char line[64] = {};
    const bool data = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    unsigned seconds = 0;
    if (std::sscanf(line, "plays %u seconds", &seconds) == 1 && seconds < 86400) *playMilliseconds = seconds * 1000;
    return data;
}

// The program names its plug-in folder relative to the current folder, which
// must then still be the program's own: the open-file dialog must not have moved it.
bool CurrentFolderIsTheProgramsOwn() {
    char program[MAX_PATH], current[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program || GetCurrentDirectoryA(sizeof current, current) == 0) return false;
    std::string folder(program, length);
    folder.erase(folder.find_last_of('\\'));
    return lstrcmpiA(folder.c_str(), current) == 0;
}

}  // namespace

STAND_IN void* libvlc_new(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--plugin-path=./", 0) == 0 && !CurrentFolderIsTheProgramsOwn()) {
            std::fprintf(stderr, "stand-in engine: %s is not beside the program\n", argv[i]);
            return nullptr;
        }
    }
    return &g_instance;
}

STAND_IN void libvlc_release(void*) {}
STAND_IN void* libvlc_media_player_new(void*) { return &g_player; }
STAND_IN void libvlc_media_player_release(void*) {}
STAND_IN void libvlc_media_player_set_media(void*, void*) {}
STAND_IN void libvlc_media_release(void*) {}

STAND_IN void* libvlc_media_new_path(void*, const char* path) {
    g_engine.source = path;
    return &g_media;
}

STAND_IN void libvlc_media_add_option(void*, const char* option) {
    const std::string destination = ChainDestination(option);
    if (!destination.empty()) g_engine.destination = destination;
}

STAND_IN int libvlc_media_player_play(void*) {
    const bool data = ReadSource(g_engine.source, &g_engine.playMilliseconds);
    g_engine.playedAt = GetTickCount();
    g_engine.playing = true;
    if (!data) return 0;
    const std::vector<unsigned char> wav = Wav();
    if (FILE* f = OpenUtf8(g_engine.destination, L"wb")) {
        std::fwrite(wav.data(), 1, wav.size(), f);
        std::fclose(f);
    }
    return 0;
}

STAND_IN int libvlc_media_player_is_playing(void*) {
    return g_engine.playing && GetTickCount() - g_engine.playedAt < g_engine.playMilliseconds;
}

STAND_IN void libvlc_media_player_stop(void*) { g_engine.playing = false; }

// The time played so far stands for how far the engine has read.
STAND_IN long long libvlc_media_player_get_time(void*) {
    return g_engine.playing ? static_cast<long long>(GetTickCount() - g_engine.playedAt) : -1;
}
