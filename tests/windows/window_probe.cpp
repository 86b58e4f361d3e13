// Reads what a user sees of another program's windows, for the end-to-end test
// under Wine, where the X server shows the windows but not the controls in them:
//   window_probe focus     the text of the control that has the keyboard focus
//                          in the foreground window (nothing when none has it)
//   window_probe messages  the texts of the static controls of every shown
//                          dialog window (a message box's message), one a line
//   window_probe hold PATH opens the file as a player does, without letting it
//                          be deleted or renamed over, says "held", and keeps it
//                          open until it is killed
//   window_probe run LINE  starts a program with that whole command line, as
//                          Explorer runs a registered command, and ends with
//                          its exit code once it has ended
//   window_probe version FILE  the program file's version block: its
//                          company, copyright and version, one a line, then
//                          each of its internal name, original file name and
//                          description that it has, as NAME=VALUE
// Texts are written in UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring Wide(const char* utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), units);
    return text;
}

void PrintUtf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

int Run(const char* line) {
    std::wstring command = Wide(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start it: error %lu\n", GetLastError());
        return 127;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 127;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// One value of the version block's U.S. English string table, or null.
const wchar_t* VersionString(std::string& block, const wchar_t* name) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return nullptr;
    return static_cast<const wchar_t*>(value);
}

int PrintVersion(const char* file) {
    const std::wstring path = Wide(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return 1;
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return 1;
    for (const wchar_t* name : {L"CompanyName", L"LegalCopyright", L"ProductVersion"}) {
        const wchar_t* value = VersionString(block, name);
        if (!value) return 1;
        PrintUtf8(value);
    }
    for (const wchar_t* name : {L"InternalName", L"OriginalFilename", L"FileDescription"}) {
        if (const wchar_t* value = VersionString(block, name)) PrintUtf8((std::wstring(name) + L"=" + value).c_str());
    }
    return 0;
}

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
        const std::wstring path = Wide(argv[2]);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        std::printf("held\n");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    if (argc == 3 && std::strcmp(argv[1], "run") == 0) return Run(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "version") == 0) return PrintVersion(argv[2]);
    std::fprintf(stderr, "usage: window_probe focus|messages|hold PATH|run LINE|version FILE\n");
    return 2;
}
