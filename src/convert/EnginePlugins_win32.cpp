// The engine on Windows: libvlc.dll and libvlccore.dll are linked from the
// program's folder (the loader looks there first), and the engine finds its
// plug-ins in plugins\ beside libvlccore.dll and loads each by its full path,
// their own dependencies from the system folder only. What remains open is
// every later load by name, which by default also searches the current folder
// and PATH: limited here to the program's folder and the system's.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "EnginePlugins.h"
#include "EngineSetup.h"

namespace {

// "C:\..." or "\\server\share\...": a folder that names where it is.
bool IsAbsolute(std::string_view path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

}  // namespace

void UseOwnEnginePlugins() {
    // Windows 7 has the call only with its update KB2533623.
    using SetDefault = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefault>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        SetDllDirectoryW(L"");  // at least not the current folder
    }
    // The engine reads VLC_PLUGIN_PATH through the C runtime it shares with
    // the program: a user's folder relative to the current one is left out.
    if (const char* user = std::getenv("VLC_PLUGIN_PATH")) {
        const std::string path = EnginePluginPath({}, user, ';', IsAbsolute);
        _putenv_s("VLC_PLUGIN_PATH", path.c_str());  // empty: removed
    }
}
