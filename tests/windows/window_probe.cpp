// Reads what a user sees of another program's windows, for the end-to-end test
// under Wine, where the X server shows the windows but not the controls in them:
//   window_probe focus     the text of the control that has the keyboard focus
//                          in the foreground window (nothing when none has it)
//   window_probe messages  the texts of the static controls of every shown
//                          dialog window (a message box's message), one a line
//   window_probe hold PATH opens the file as a player does, without letting it
//                          be deleted or renamed over, says "held", and keeps it
//                          open until it is killed
// Texts are written in UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    if (got <= 0) return;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), got, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), got, utf8.data(), bytes, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

bool HasClass(HWND window, const char* name) {
    char found[64];
    return GetClassNameA(window, found, sizeof found) > 0 && lstrcmpiA(found, name) == 0;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
    if (IsWindowVisible(child) && HasClass(child, "Static")) PrintText(child);
    return TRUE;
}

BOOL CALLBACK PrintDialogStatics(HWND window, LPARAM) {
    if (IsWindowVisible(window) && HasClass(window, "#32770")) EnumChildWindows(window, PrintStatic, 0);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "focus") == 0) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(0, &info) && info.hwndFocus) PrintText(info.hwndFocus);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "messages") == 0) {
        EnumWindows(PrintDialogStatics, 0);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, nullptr, 0);
        std::wstring path(static_cast<std::size_t>(units > 0 ? units : 1), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, path.data(), units);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        std::printf("held\n");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    std::fprintf(stderr, "usage: window_probe focus|messages|hold PATH\n");
    return 2;
}
