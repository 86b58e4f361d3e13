// The process start-up: what the C runtime does before a Windows program's
// WinMain. Here the display may be missing, and the program says so in one line
// when it first needs one.
#include "internal.h"
#include "startup.h"
#include "win32.h"

int main(int argc, char** argv) {
    core::SetCommandLine(argc, argv);
    platform::StartUserInterfaceOnFirstUse();
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(core::CommandLineArguments()), SW_SHOW);
}
