// The engine's plug-ins of the program's own: two packetizers that keep the
// end of the sound where the stock ones lose it. The engine takes a further
// plug-in folder only from the environment (VLC_PLUGIN_PATH, read as its first
// instance starts; the --plugin-path option is gone), and prefers a plug-in of
// a higher score: set in this process, the folder reaches this program's
// engine and nothing else on the system.
#include <string>

#include "EngineSetup.h"
#include "PathParts.h"
#include "afxwin.h"

void UseOwnEnginePlugins() {
#ifdef SONELLE_ENGINE_PLUGINS
    char program[4096];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length + 1 >= sizeof program) return;
    const std::string folder(program, FolderLength(std::string_view(program, length)));
    // Installed, under the prefix that holds the program's folder; in the build
    // tree, beside the program.
    for (const std::string& plugins : {folder + "../" SONELLE_ENGINE_PLUGINS, folder + "sonelle-plugins"}) {
        const DWORD attributes = GetFileAttributesA(plugins.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            SetEnvironmentVariableA("VLC_PLUGIN_PATH", plugins.c_str());
            return;
        }
    }
    // Without the folder the engine keeps its stock plug-ins, as it always did.
#endif
}
