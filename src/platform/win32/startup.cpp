// Starting the user interface, on first use or by the process start-up.
#include <cstdio>
#include <string>

#include "backend.h"
#include "internal.h"
#include "startup.h"

namespace core {

bool EnsureStarted() {
    std::string problem;
    if (platform::StartUserInterface(problem)) return true;
    std::fprintf(stderr, "%s\n", problem.c_str());
    return false;
}

}  // namespace core

bool platform::StartUserInterface(std::string& problem) {
    if (backend::IsStarted()) return true;
    if (backend::Start(problem) != backend::StartResult::Started) return false;
    core::NoteUiThread();
    return true;
}
