// Starting the user interface, on first use or by the process start-up.
#include <cstdio>
#include <string>

#include "backend.h"
#include "internal.h"
#include "startup.h"

namespace {
bool g_programStart = false;  // the user interface of the program, not of a test
}

namespace core {

bool EnsureStarted() {
    if (backend::IsStarted()) return true;
    std::string problem;
    if (platform::StartUserInterface(problem)) return true;
    std::fprintf(stderr, "%s\n", problem.c_str());
    if (g_programStart) ExitProcess(1);
    return false;
}

}  // namespace core

bool platform::StartUserInterface(std::string& problem) {
    if (backend::IsStarted()) return true;
    if (backend::Start(problem) != backend::StartResult::Started) return false;
    core::NoteUiThread();
    return true;
}

void platform::StartUserInterfaceOnFirstUse() { g_programStart = true; }
