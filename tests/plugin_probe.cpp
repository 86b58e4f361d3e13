// Starts the engine as the program does (its plug-in set-up first, then an
// instance), and prints the plug-in path the engine was given.
#include <cstdio>
#include <cstdlib>
#include <vlc/vlc.h>

#include "EngineSetup.h"

int main() {
    UseOwnEnginePlugins();
    const char* arguments[] = {"-I", "dummy", "--ignore-config"};
    libvlc_instance_t* engine = libvlc_new(3, arguments);
    if (!engine) return 1;
    libvlc_release(engine);
    const char* path = std::getenv("VLC_PLUGIN_PATH");
    std::printf("%s\n", path ? path : "");
    return 0;
}
