// Starting the user interface: not a Win32 call (the real platform always has
// one), but here the display may be missing and the program must say so.
#pragma once

#include <string>

namespace platform {

// Makes the calling thread the user-interface thread. False, with a one-line
// reason, when there is no display to show windows on.
bool StartUserInterface(std::string& problem);

}  // namespace platform
