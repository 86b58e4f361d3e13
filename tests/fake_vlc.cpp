#include "fake_vlc.h"

#include <cstdio>
#include <string>
#include <vlc/vlc.h>

#include "chain_dst.h"

FakeEngine g_fake;

void FakeEngine::Reset() {
    failInstance = failPlayer = failMedia = false;
    playResult = 0;
    playing = 1;
    arguments.clear();
    mediaOptions.clear();
    mediaPath.clear();
    instancesAlive = playersAlive = stops = plays = 0;
    writeWavOnStop = false;
    destination.clear();
}

namespace {
int g_instance, g_player, g_media;
}

extern "C" {

libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
    g_fake.arguments.assign(argv, argv + argc);
    if (g_fake.failInstance) return nullptr;
    ++g_fake.instancesAlive;
    return reinterpret_cast<libvlc_instance_t*>(&g_instance);
}

void libvlc_release(libvlc_instance_t*) { --g_fake.instancesAlive; }

libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t*) {
    if (g_fake.failPlayer) return nullptr;
    ++g_fake.playersAlive;
    return reinterpret_cast<libvlc_media_player_t*>(&g_player);
}

void libvlc_media_player_release(libvlc_media_player_t*) { --g_fake.playersAlive; }

libvlc_media_t* libvlc_media_new_path(libvlc_instance_t*, const char* path) {
    g_fake.mediaPath = path;
    return g_fake.failMedia ? nullptr : reinterpret_cast<libvlc_media_t*>(&g_media);
}

void libvlc_media_add_option(libvlc_media_t*, const char* option) {
    g_fake.mediaOptions.push_back(option);
    const std::string destination = ChainDestination(option);
    if (!destination.empty()) g_fake.destination = destination;
}

void libvlc_media_player_set_media(libvlc_media_player_t*, libvlc_media_t*) {}

int libvlc_media_player_play(libvlc_media_player_t*) {
    ++g_fake.plays;
    return g_fake.playResult;
}

int libvlc_media_player_is_playing(libvlc_media_player_t*) { return g_fake.playing; }

void libvlc_media_player_stop(libvlc_media_player_t*) {
    ++g_fake.stops;
    if (!g_fake.writeWavOnStop) return;
    // A WAV header and one sample frame, as the muxer leaves it at stop.
    static const unsigned char wav[48] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                                          'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 0, 2, 0};
    if (FILE* f = std::fopen(g_fake.destination.c_str(), "wb")) {
        std::fwrite(wav, 1, sizeof wav, f);
        std::fclose(f);
    }
}

}  // extern "C"
