// Removes only private folders this program made and a dead run left: each is
// opened once without following a link, checked through that descriptor
// (owner, entries, mark) and emptied through it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "Leftovers.h"
#include "NativeFolders.h"
#include "RunIdentity.h"

namespace {

std::string FirstWordOf(const char* path) {
    std::ifstream file(path);
    std::string word;
    file >> word;
    return word;
}

// The 22nd field of /proc/PID/stat: when the process started, in clock ticks
// since the machine started. The name (field 2) may hold spaces: it ends at the last ')'.
std::uint64_t StartOfProcess(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    const char* field = stat.c_str() + end + 2;  // the 3rd field
    for (int skipped = 3; skipped < 22 && field; ++skipped) {
        field = std::strchr(field, ' ');
        if (field) ++field;
    }
    return field ? std::strtoull(field, nullptr, 10) : 0;
}

bool IsOwnEntry(const char* name) {
    return std::strcmp(name, kMarkName) == 0 || std::strcmp(name, kTemporaryName) == 0 ||
           std::strcmp(name, kProbeName) == 0;
}

// Whether the folder holds nothing but our own entries, all plain files; the
// newest change among them and the folder.
bool HoldsOnlyOurs(int folder, std::time_t* newest) {
    DIR* list = fdopendir(dup(folder));
    if (!list) return false;
    bool ours = true;
    while (const dirent* entry = readdir(list)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat about {};
        if (!IsOwnEntry(entry->d_name) || fstatat(folder, entry->d_name, &about, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(about.st_mode)) {
            ours = false;
            break;
        }
        if (about.st_mtime > *newest) *newest = about.st_mtime;
    }
    closedir(list);
    return ours;
}

std::string ReadMark(int folder) {
    Descriptor mark(openat(folder, kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (mark.get() < 0) return {};
    char text[512];
    const ssize_t length = read(mark.get(), text, sizeof text);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

void RemoveIfLeftover(int parent, const char* name) {
    Descriptor folder(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat about {};
    if (!folder.valid() || !IsOwnFolder(folder.get()) || fstat(folder.get(), &about) != 0) return;
    std::time_t newest = about.st_mtime;
    if (!HoldsOnlyOurs(folder.get(), &newest)) return;
    if (StateOfRun(ReadMark(folder.get()), std::time(nullptr) - newest) != RunState::Dead) return;
    for (const char* entry : {kTemporaryName, kProbeName, kMarkName}) unlinkat(folder.get(), entry, 0);
    // The folder itself goes by its name, only while that is still the folder
    // checked; and only an empty folder can be removed so.
    struct stat now {};
    if (fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == about.st_dev &&
        now.st_ino == about.st_ino) {
        unlinkat(parent, name, AT_REMOVEDIR);
    }
}

}  // namespace

RunIdentity ThisRun() {
    RunIdentity run;
    run.machine = FirstWordOf("/etc/machine-id");
    if (run.machine.empty()) run.machine = FirstWordOf("/var/lib/dbus/machine-id");
    if (run.machine.empty()) {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        run.machine = std::string("host:") + host;
    }
    run.boot = FirstWordOf("/proc/sys/kernel/random/boot_id");
    if (run.boot.empty()) run.boot = "-";
    char space[64] = {};
    const ssize_t length = readlink("/proc/self/ns/pid", space, sizeof space - 1);
    run.space = length > 0 ? std::string(space, static_cast<std::size_t>(length)) : "-";
    run.pid = static_cast<std::uint64_t>(getpid());
    run.start = StartOfProcess(std::to_string(run.pid));
    return run;
}

bool ProcessRuns(std::uint64_t pid, std::uint64_t start) {
    struct stat about {};
    if (stat("/proc/self", &about) != 0) return true;  // no way to ask
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &about) != 0) return false;
    return StartOfProcess(std::to_string(pid)) == start;
}

bool IsOwnFolder(int folder) {
    struct stat about {};
    return fstat(folder, &about) == 0 && S_ISDIR(about.st_mode) && about.st_uid == geteuid();
}

void RemoveLeftovers(int folder) {
    // The listing goes through a descriptor of its own: the folder's may be a
    // path-only one (a folder that can be written but not read).
    Descriptor listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* list = listed.valid() ? fdopendir(dup(listed.get())) : nullptr;
    if (!list) return;
    while (const dirent* entry = readdir(list)) {
        if (IsPrivateFolderName(entry->d_name)) RemoveIfLeftover(folder, entry->d_name);
    }
    closedir(list);
}
