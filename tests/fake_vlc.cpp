/*
 * Stands in for libVLC by defining its C functions over plain structs, so that code calling them
 * runs without a real engine. The shared g_fake is both script and record: its fields decide what
 * the calls return or refuse, and the calls write back arguments, options, paths and counts.
 * Events are delivered inside play, while log messages and the optional WAV file are produced
 * inside stop. Instances and media are reference counted as objects take hold of each other, so
 * the alive counters show what has not been released.
 */
#include "fake_vlc.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vlc/vlc.h>

#include "chain_dst.h"

FakeEngine g_fake;

// Zeroes the alive counters without freeing anything, so call it only when no engine object is
// left; a later release would otherwise push a counter below zero.
void FakeEngine::Reset() {
    failInstance = failPlayer = failMedia = false;
    refusedArgument.clear();
    playResult = 0;
    playing = 1;
    arguments.clear();
    mediaOptions.clear();
    mediaPath.clear();
    instancesAlive = playersAlive = mediaAlive = stops = plays = 0;
    time = -1;
    length = 0;
    messages.clear();
    eventsOnPlay.clear();
    tracks = {libvlc_track_audio};
    writeWavOnStop = false;
    destination.clear();
    onStop = nullptr;
}

struct libvlc_instance_t {
    // The creator's reference. Each player and each media adds one, so an instance with one of
    // both stands at 3 and outlives its creator's release until they are gone.
    int references = 1;
    libvlc_log_cb log = nullptr;
    void* logData = nullptr;
};
struct vlc_log_t {
    const char* objectType;
};
struct libvlc_media_t {
    libvlc_instance_t* instance;
    int references = 1;
};
struct libvlc_event_manager_t {
    struct Handler {
        libvlc_event_type_t type;
        libvlc_callback_t callback;
        void* data;
    };
    std::vector<Handler> handlers;
};
struct libvlc_media_player_t {
    libvlc_instance_t* instance;
    libvlc_media_t* media = nullptr;
    libvlc_event_manager_t events;
};

extern "C" {

libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
    // Recorded before the failure checks, so the arguments of a refused start can still be
    // inspected.
    g_fake.arguments.assign(argv, argv + argc);
    if (g_fake.failInstance) return nullptr;
    for (const std::string& argument : g_fake.arguments) {
        // Matches by prefix: a refusedArgument of "--abc" also refuses "--abc=1". The empty check
        // is needed because an empty prefix would match every argument.
        if (!g_fake.refusedArgument.empty() && argument.rfind(g_fake.refusedArgument, 0) == 0) return nullptr;
    }
    ++g_fake.instancesAlive;
    return new libvlc_instance_t;
}

void libvlc_release(libvlc_instance_t* instance) {
    if (instance && --instance->references == 0) {
        delete instance;
        --g_fake.instancesAlive;
    }
}

libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t* instance) {
    if (g_fake.failPlayer) return nullptr;
    ++g_fake.playersAlive;
    ++instance->references;
    return new libvlc_media_player_t{instance};
}

void libvlc_media_release(libvlc_media_t* media) {
    if (media && --media->references == 0) {
        libvlc_release(media->instance);
        delete media;
        --g_fake.mediaAlive;
    }
}

void libvlc_media_player_release(libvlc_media_player_t* player) {
    if (!player) return;
    --g_fake.playersAlive;
    // The media may be null or still held by the caller; this drops only the player's own
    // reference.
    libvlc_media_release(player->media);
    libvlc_release(player->instance);
    delete player;
}

libvlc_media_t* libvlc_media_new_path(libvlc_instance_t* instance, const char* path) {
    g_fake.mediaPath = path;
    if (g_fake.failMedia) return nullptr;
    ++g_fake.mediaAlive;
    ++instance->references;
    return new libvlc_media_t{instance};
}

void libvlc_media_add_option(libvlc_media_t*, const char* option) {
    g_fake.mediaOptions.push_back(option);
    const std::string destination = ChainDestination(option);
    // An option without a destination leaves the earlier one in place, so the last non-empty one
    // is where stop writes.
    if (!destination.empty()) g_fake.destination = destination;
}

void libvlc_media_player_set_media(libvlc_media_player_t* player, libvlc_media_t* media) {
    // Retain before release, so that setting the media the player already holds cannot free it in
    // between.
    if (media) ++media->references;
    libvlc_media_release(player->media);
    player->media = media;
}

libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t*) { return g_fake.time; }

unsigned libvlc_media_tracks_get(libvlc_media_t*, libvlc_media_track_t*** tracks) {
    *tracks = nullptr;
    if (g_fake.tracks.empty()) return 0;
    *tracks = new libvlc_media_track_t*[g_fake.tracks.size()];
    // Each track is zeroed apart from its type. The array and its elements are allocated
    // separately, and libvlc_media_tracks_release frees both.
    for (std::size_t i = 0; i < g_fake.tracks.size(); ++i) {
        (*tracks)[i] = new libvlc_media_track_t{};
        (*tracks)[i]->i_type = static_cast<libvlc_track_type_t>(g_fake.tracks[i]);
    }
    return static_cast<unsigned>(g_fake.tracks.size());
}

void libvlc_media_tracks_release(libvlc_media_track_t** tracks, unsigned count) {
    for (unsigned i = 0; i < count; ++i) delete tracks[i];
    delete[] tracks;
}

libvlc_time_t libvlc_media_player_get_length(libvlc_media_player_t*) { return g_fake.length; }

void libvlc_log_set(libvlc_instance_t* instance, libvlc_log_cb callback, void* data) {
    instance->log = callback;
    instance->logData = data;
}

void libvlc_log_get_object(const libvlc_log_t* context, const char** name, const char** header, uintptr_t* id) {
    *name = context->objectType;
    *header = nullptr;
    *id = 0;
}

namespace {

void Log(libvlc_instance_t* instance, int level, const char* objectType, const char* format, ...) {
    const vlc_log_t context{objectType};
    va_list arguments;
    va_start(arguments, format);
    // The context and argument list live only for this call, so the callback must format or copy
    // what it wants to keep. Callers check that a callback is set.
    instance->log(instance->logData, level, &context, format, arguments);
    va_end(arguments);
}

}  // namespace

libvlc_event_manager_t* libvlc_media_player_event_manager(libvlc_media_player_t* player) {
    return &player->events;
}

int libvlc_event_attach(libvlc_event_manager_t* events, libvlc_event_type_t type, libvlc_callback_t callback,
                        void* data) {
    events->handlers.push_back({type, callback, data});
    return 0;
}

int libvlc_media_player_play(libvlc_media_player_t* player) {
    ++g_fake.plays;
    // Handlers run synchronously on the caller's thread, before play returns, and even when
    // playResult reports failure.
    for (int type : g_fake.eventsOnPlay) {
        libvlc_event_t event{};
        event.type = type;
        event.p_obj = player;
        for (const libvlc_event_manager_t::Handler& handler : player->events.handlers) {
            if (handler.type == type) handler.callback(&event, handler.data);
        }
    }
    return g_fake.playResult;
}

int libvlc_media_player_is_playing(libvlc_media_player_t*) { return g_fake.playing; }

void libvlc_media_player_stop(libvlc_media_player_t* player) {
    ++g_fake.stops;
    if (player->instance->log) {
        for (const FakeEngine::Message& message : g_fake.messages) {
            // Passing the text through "%s" keeps any percent sign in it from being read as a
            // format.
            Log(player->instance, message.level, message.objectType, "%s", message.text);
        }
    }
    // The destructor runs onStop on both ways out, the early return included, and after the file
    // is closed, so the hook sees the finished output.
    struct AfterStop {
        ~AfterStop() {
            if (g_fake.onStop) g_fake.onStop();
        }
    } afterStop;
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
