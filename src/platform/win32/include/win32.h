// The subset of the Win32 interface that Sonelle uses, declared by us with the
// platform's own names and constant values. Text is 8-bit (the "A" forms); the
// unsuffixed names are inline aliases so application code reads as it would on
// the real platform. The parts, in win32/, are named after the real platform's
// headers; only this file includes them.
#pragma once

#define SONELLE_WIN32_H
#include "win32/windef.h"
#include "win32/winbase.h"
#include "win32/resdata.h"
#include "win32/winuser.h"
#include "win32/commctrl.h"
#include "win32/commdlg.h"
#include "win32/shellapi.h"
