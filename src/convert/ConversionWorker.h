// The worker thread: it plays the engine, paces the bar, watches the file the
// engine writes, and settles it when the engine stops or the user cancels.
#pragma once

#include "afxwin.h"

// The worker thread's body; its parameter is unused.
UINT ConversionWorker(LPVOID);
