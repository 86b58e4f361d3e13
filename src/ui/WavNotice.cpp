#include "WavNotice.h"

#include <algorithm>
#include <cstring>

#include "OutputFile.h"
#include "PathParts.h"
#include "afxwin.h"
#include "resource.h"

namespace {

constexpr std::size_t kTextBytes = sizeof(NOTIFYICONDATA::szInfo) - 1;
constexpr std::size_t kTitleBytes = sizeof(NOTIFYICONDATA::szInfoTitle) - 1;
constexpr char kTitle[] = "Sound track saved";
constexpr char kInFolder[] = "\nin ";
constexpr char kCut[] = "...";
// Of a folder too long to show whole, at least its last part is shown.
constexpr std::size_t kLeastOfFolder = 60;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `bytes` bytes of `text` or fewer, ending before a letter, not in one.
std::size_t HeadLength(const std::string& text, std::size_t bytes) {
    if (bytes >= text.size()) return text.size();
    while (bytes > 0 && IsContinuation(text[bytes])) --bytes;
    return bytes;
}

// Where the last `bytes` bytes of `text` or fewer begin, at the start of a letter.
std::size_t TailStart(const std::string& text, std::size_t bytes) {
    if (bytes >= text.size()) return 0;
    std::size_t start = text.size() - bytes;
    while (start < text.size() && IsContinuation(text[start])) ++start;
    return start;
}

// `text` in at most `bytes` bytes: its beginning and its end, "..." between.
std::string CutMiddle(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    const std::size_t room = bytes > sizeof kCut - 1 ? bytes - (sizeof kCut - 1) : 0;
    return text.substr(0, HeadLength(text, room - room / 2)) + kCut + text.substr(TailStart(text, room / 2));
}

// `text` in at most `bytes` bytes: "..." and its end.
std::string CutFront(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    const std::size_t room = bytes > sizeof kCut - 1 ? bytes - (sizeof kCut - 1) : 0;
    return kCut + text.substr(TailStart(text, room));
}

template <std::size_t N>
void CopyField(CHAR (&field)[N], const std::string& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

constexpr UINT kIconId = 1;
constexpr UINT WM_NOTICE_EVENT = WM_APP + 1;
HWND g_iconWindow = nullptr;
bool g_iconAdded = false;
enum class NoticeState { None, Given, Shown, Gone };
NoticeState g_notice = NoticeState::None;

LRESULT CALLBACK IconWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NOTICE_EVENT) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (LOWORD(lParam)) {
        case NIN_BALLOONSHOW: g_notice = NoticeState::Shown; break;
        case NIN_BALLOONHIDE:
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONUSERCLICK: g_notice = NoticeState::Gone; break;
        default: break;
    }
    return 0;
}

NOTIFYICONDATA IconData() {
    NOTIFYICONDATA data{};
    data.cbSize = sizeof data;
    data.hWnd = g_iconWindow;
    data.uID = kIconId;
    return data;
}

}  // namespace

WavNoticeText SavedWavNotice(const char* wavPath) {
    const std::string path = wavPath ? wavPath : "";
    const std::size_t slash = FolderLength(path);
    std::string name = path.substr(slash);
    // The folder without its last separator, unless that is all there is ("/", "C:\").
    std::string folder = path.substr(0, slash);
    if (folder.size() > 1 && IsPathSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.pop_back();
    const std::size_t joining = sizeof kInFolder - 1;
    if (name.size() + joining + folder.size() > kTextBytes) {
        const std::size_t folderRoom =
            std::max(kLeastOfFolder, kTextBytes - joining - std::min(name.size(), kTextBytes - joining));
        folder = CutFront(folder, std::min(folderRoom, kTextBytes - joining - 1));
        name = CutMiddle(name, kTextBytes - joining - folder.size());
    }
    return WavNoticeText{std::string(kTitle).substr(0, kTitleBytes), name + kInFolder + folder};
}

void AnnounceSavedWav(const char* wavPath) {
    HINSTANCE instance = AfxGetInstanceHandle();
    if (!g_iconWindow) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = IconWindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = "SonelleNotices";
        RegisterClassA(&windowClass);
        // Never shown: it only takes the icon's events.
        g_iconWindow = CreateWindowExA(0, "SonelleNotices", "Sonelle", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       instance, nullptr);
        if (!g_iconWindow) return;
    }
    const HICON icon = ::LoadIconA(instance, MAKEINTRESOURCE(IDI_APP));
    if (!g_iconAdded) {
        NOTIFYICONDATA data = IconData();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = WM_NOTICE_EVENT;
        data.hIcon = icon;
        CopyField(data.szTip, "Sonelle");
        g_iconAdded = ::Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
        if (!g_iconAdded) return;  // no notification area
    }
    const WavNoticeText words = SavedWavNotice(wavPath);
    NOTIFYICONDATA data = IconData();
    data.uFlags = NIF_INFO;
    CopyField(data.szInfoTitle, words.title);
    CopyField(data.szInfo, words.text);
    data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    data.hBalloonIcon = icon;
    if (::Shell_NotifyIconA(NIM_MODIFY, &data)) g_notice = NoticeState::Given;
}

void EndWavNotices() {
    if (g_iconAdded) {
#ifdef _WIN32
        // The shell says when the notice shows and when it goes. One it has not
        // shown within a few seconds (notices turned off, the user away) is not
        // waited for, nor one that outstays the time Windows gives a notice.
        const DWORD start = ::GetTickCount();
        for (;;) {
            const DWORD waited = ::GetTickCount() - start;
            const DWORD limit = g_notice == NoticeState::Given ? 3000 : g_notice == NoticeState::Shown ? 15000 : 0;
            if (waited >= limit) break;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, limit - waited, QS_ALLINPUT);
            MSG msg;
            bool quit = false;
            while (!quit && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(msg.wParam));
                    quit = true;
                } else {
                    ::DispatchMessageA(&msg);
                }
            }
            if (quit) break;
        }
#endif
        NOTIFYICONDATA data = IconData();
        ::Shell_NotifyIconA(NIM_DELETE, &data);
        g_iconAdded = false;
    }
    if (g_iconWindow) ::DestroyWindow(g_iconWindow);
    g_iconWindow = nullptr;
    g_notice = NoticeState::None;
}
