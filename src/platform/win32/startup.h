// Starting the user interface: not a Win32 call (the real platform always has
// one), but here the display may be missing and the program must say so.
#pragma once

#include <string>

namespace platform {

// Makes the calling thread the user-interface thread. False, with a one-line
// reason, when there is no display to show windows on.
bool StartUserInterface(std::string& problem);

// The program's start-up: the user interface starts when the program first
// needs it (a program that only prints its version needs no display), and
// without a display the process ends there with exit code 1, after the reason.
void StartUserInterfaceOnFirstUse();

}  // namespace platform

namespace core {

// The end of the user's session, as Windows tells it when the user logs off:
// WM_ENDSESSION to each of the user-interface thread's top-level windows, then
// the process ends at once with `exitCode`, running no exit code under the
// threads that still work (the engine's).
[[noreturn]] void EndSession(int exitCode);

}  // namespace core
