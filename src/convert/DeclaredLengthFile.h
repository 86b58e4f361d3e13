// The declared length of the file a conversion holds open, read through the
// platform's file calls.
#pragma once

#include "DeclaredLength.h"
#include "afxwin.h"

// What the file held by `file` states; nothing for INVALID_HANDLE_VALUE.
DeclaredLength ReadDeclaredLength(HANDLE file);
// The same, of the file at `path` (8-bit text); nothing of one that cannot be opened.
DeclaredLength ReadDeclaredLength(const char* path);
// `declared` as it stands once the engine is done: a file that grew meanwhile
// (a recording still being written) states only an estimate of its end.
DeclaredLength StillStated(DeclaredLength declared, HANDLE file);
