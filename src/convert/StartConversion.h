// The start of a conversion, on the user-interface thread: the video, the
// names it gives, the output's questions, the engine and the worker.
#pragma once

class CWnd;
class GuardedText;

// Runs when the user asks for a video to convert: the one picked in the file
// dialog, or `chosenPath` (a full path) when given. `dialog` is the main
// window, whose progress bar (IDC_CONVERT_PROGRESS) the conversion paces.
// True when the worker was started: its end comes as WM_CONVERT_DONE.
bool StartConversion(CWnd& dialog, const char* chosenPath = nullptr);

// Splits a full path into folder (with its trailing separator), name and extension.
// 0 when split, 1 when the folder or the name does not fit its buffer.
int SplitPath(const char* fullPath, GuardedText& folder, GuardedText& name, GuardedText& extension);
