// The engine's plug-ins of the program's own: two packetizers that keep the
// end of the sound where the stock ones lose it. The engine takes a further
// plug-in folder only from the environment (VLC_PLUGIN_PATH, a list it splits
// at the platform's separator, read whenever its first instance starts), and
// prefers a plug-in of a higher score: set in this process, the folder
// reaches this program's engine and nothing else on the system.
#include "EnginePlugins.h"

#include <algorithm>
#include <string_view>

std::string EnginePluginPath(const std::string& ownFolder, const char* userPath, char separator,
                             bool (*isAbsolute)(std::string_view)) {
    std::string path = ownFolder;
    // The user's own folders stay, after ours; one relative to the current
    // folder (which the file dialog moves) would load code from wherever the
    // program happens to stand, and is left out.
    std::string_view rest = userPath ? userPath : "";
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(separator), rest.size());
        const std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(end == rest.size() ? end : end + 1);
        if (entry.empty() || !isAbsolute(entry)) continue;
        if (!path.empty()) path += separator;
        path += entry;
    }
    return path;
}
