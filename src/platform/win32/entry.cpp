// The process start-up: what the C runtime does before a Windows program's
// WinMain. Here the display may be missing, and the program says so in one line.
#include <cstdio>
#include <string>

#include "startup.h"
#include "win32.h"

int main() {
    std::string problem;
    if (!platform::StartUserInterface(problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    platform::WatchSessionEnd();
    char commandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
}
