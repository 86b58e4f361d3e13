// What the platforms' halves of the engine's plug-in set-up share.
#pragma once

#include <string>
#include <string_view>

// The engine's plug-in path for this process: `ownFolder` (none when empty),
// then each folder of the user's `userPath` (a list joined by `separator`)
// that `isAbsolute` accepts.
std::string EnginePluginPath(const std::string& ownFolder, const char* userPath, char separator,
                             bool (*isAbsolute)(std::string_view));
