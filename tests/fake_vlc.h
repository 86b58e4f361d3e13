// A stand-in for the media engine, linked in place of libvlc by the tests that
// need its failures or full control of its answers.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct FakeEngine {
    bool failInstance = false;
    // An instance fails when an argument starts with this (an option the engine lacks).
    std::string refusedArgument;
    bool failPlayer = false;
    bool failMedia = false;
    int playResult = 0;
    std::atomic<int> playing{1};
    std::vector<std::string> arguments;  // of the last libvlc_new
    std::vector<std::string> mediaOptions;
    std::string mediaPath;
    // As in libvlc, a player and a media each hold a reference to their
    // instance, and a player one to its media: an instance lives until the last
    // of them is released.
    std::atomic<int> instancesAlive{0};
    std::atomic<int> playersAlive{0};
    std::atomic<int> mediaAlive{0};
    // How far the engine is through the source (ms), as the player says.
    std::atomic<long long> time{-1};
    std::atomic<int> stops{0};
    std::atomic<int> plays{0};
    // When set, "the engine" writes a one-frame WAV at `destination` when stopped:
    // the chain's dst, unless a test names another file.
    bool writeWavOnStop = false;
    std::string destination;
    // The length the source declares (ms), as the player says.
    std::atomic<long long> length{0};
    // What the engine logs while it reads, as (level, kind of object, text),
    // given to the instance's log callback when the player is stopped.
    struct Message {
        int level;
        const char* objectType;
        const char* text;
    };
    std::vector<Message> messages;
    // The kinds of track the engine says it found in the media (libvlc_track_type_t).
    std::vector<int> tracks{0};  // one sound track
    // The player's events (libvlc_event_e) the engine sends, in this order, as
    // the player is started.
    std::vector<int> eventsOnPlay;
    // Runs when the player is stopped, after the WAV is written.
    std::function<void()> onStop;
    void Reset();
};

extern FakeEngine g_fake;
