// The engine set-up that every conversion uses: the output chain, the engine
// instance, the names it takes, what it says while it reads, and its release.
#pragma once

#include <cstdint>
#include <string>

struct libvlc_instance_t;
struct libvlc_media_t;
class GuardedText;

// The output chain for a WAV at `outputPath` (false when it does not fit).
bool FormatChain(const char* outputPath, GuardedText& escaped, GuardedText& chain);
// A file name as the engine takes it. On Windows UTF-8, from the 8-bit calls'
// code page (UTF-8 already where the program's manifest could select it),
// false when the name cannot be converted; here the bytes as they are.
bool EngineFileName(const char* path, std::string& utf8);
// Points this process's engine at the program's own plug-ins where they are
// installed (or built) and trusted, and keeps its engine code to the folders
// the program was installed in. Called once as the process starts, before any
// other thread does: it changes the environment.
void UseOwnEnginePlugins();
// The engine instance for a chain.
libvlc_instance_t* NewEngine(const char* chain);
// Counts in readTroubles what the engine says of sound it could not read.
void WatchWhatTheEngineSays(libvlc_instance_t* engine);
// The chain attached to a media.
void AttachChain(libvlc_media_t* media, const char* chain);

// Releases the player, the media and the instance, and clears their handles.
void ReleasePlayerAndEngine();
