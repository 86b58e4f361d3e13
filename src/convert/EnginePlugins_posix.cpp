// The program's own engine plug-ins on a POSIX system: taken only from the
// folder the build fixed, and only where no one but root and the user could
// have put anything into it.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "EnginePlugins.h"
#include "EngineSetup.h"

namespace {

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Whether the engine may load code from `folder`: an absolute path without a
// '.' or '..' part (nor ':', where the engine would split it), whose every
// folder from the root down is a real folder (no link) that root or this user
// owns and that no one else may write: otherwise someone else could put a
// library of theirs into it, or a folder of theirs in its place. A shared
// folder with the sticky bit (/tmp) is the exception: there no one may remove
// or rename what another owns, so a folder of ours in it stays ours.
bool IsTrustedFolder(const std::string& folder) {
    if (!IsAbsolute(folder) || folder.find(':') != std::string::npos) return false;
    const uid_t user = geteuid();
    const auto trusted = [user](const std::string& part) {
        struct stat status{};
        return lstat(part.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
               (status.st_uid == 0 || status.st_uid == user) &&
               ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
    };
    // The root first, then each folder down to `folder` itself.
    if (!trusted("/")) return false;
    for (std::size_t begin = 1; begin < folder.size();) {
        const std::size_t end = std::min(folder.find('/', begin), folder.size());
        const std::string_view name = std::string_view(folder).substr(begin, end - begin);
        begin = end + 1;
        if (name.empty()) continue;  // a doubled or a last '/'
        if (name == "." || name == ".." || !trusted(folder.substr(0, end))) return false;
    }
    return true;
}

// The folder the build fixed: beside the program in the build tree, or its
// absolute installed path; empty when neither is there and trusted.
std::string OwnPluginFolder() {
#ifdef SONELLE_ENGINE_PLUGINS
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof program) {
        const std::string_view path(program, static_cast<std::size_t>(length));
        const std::string beside = std::string(path.substr(0, path.rfind('/') + 1)) + "sonelle-plugins";
        if (IsTrustedFolder(beside)) return beside;
    }
    if (IsTrustedFolder(SONELLE_ENGINE_PLUGINS)) return SONELLE_ENGINE_PLUGINS;
#endif
    return {};
}

}  // namespace

void UseOwnEnginePlugins() {
    const char* user = std::getenv("VLC_PLUGIN_PATH");
    const std::string path = EnginePluginPath(OwnPluginFolder(), user, ':', IsAbsolute);
    if (!path.empty()) setenv("VLC_PLUGIN_PATH", path.c_str(), 1);
    else if (user) unsetenv("VLC_PLUGIN_PATH");
    // Without the folder the engine keeps its stock plug-ins, as it always did.
}
