// On Windows the Win32 interface is the system's own: its SDK headers, 8-bit
// ("A") forms, nothing more.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
