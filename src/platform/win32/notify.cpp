// The notification area: the program's icons, each named by its window and
// number, and the notices they give, which the backend hands to the desktop.
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "backend.h"
#include "internal.h"

namespace {

struct NotifyIcon {
    HICON icon = nullptr;
};

std::map<std::pair<HWND, UINT>, NotifyIcon>& Icons() {
    static std::map<std::pair<HWND, UINT>, NotifyIcon> icons;
    return icons;
}

// A fixed field's text: up to its first zero, never past its end.
template <std::size_t N>
std::string FieldText(const CHAR (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// How long the icon's removal waits for notices on their way: a service that
// answers at all answers within milliseconds.
constexpr int kDeliveryWaitMs = 2000;

backend::NoticeIcon IconKind(DWORD infoFlags) {
    switch (infoFlags & 0xF) {
        case NIIF_INFO: return backend::NoticeIcon::Information;
        case NIIF_WARNING: return backend::NoticeIcon::Warning;
        case NIIF_ERROR: return backend::NoticeIcon::Error;
        case NIIF_USER: return backend::NoticeIcon::Picture;
        default: return backend::NoticeIcon::None;
    }
}

}  // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    if (!data || data->cbSize < sizeof(NOTIFYICONDATAA) || !core::EnsureStarted()) return FALSE;
    const std::pair<HWND, UINT> key{data->hWnd, data->uID};
    auto it = Icons().find(key);
    switch (message) {
        case NIM_ADD:
            if (it != Icons().end()) return FALSE;
            it = Icons().emplace(key, NotifyIcon{}).first;
            break;
        case NIM_MODIFY:
            if (it == Icons().end()) return FALSE;
            break;
        case NIM_DELETE:
            if (it == Icons().end()) return FALSE;
            Icons().erase(it);
            // The service keeps a notice it has: only one on its way is waited for.
            backend::AwaitNotices(kDeliveryWaitMs);
            return TRUE;
        default:
            return FALSE;
    }
    if (data->uFlags & NIF_ICON) it->second.icon = data->hIcon;
    // An empty text takes a shown notice back on Windows; here the service
    // keeps what it has, and nothing is sent.
    if ((data->uFlags & NIF_INFO) && data->szInfo[0]) {
        backend::Notice notice;
        notice.title = FieldText(data->szInfoTitle);
        notice.text = FieldText(data->szInfo);
        notice.icon = IconKind(data->dwInfoFlags);
        if (notice.icon == backend::NoticeIcon::Picture) {
            notice.picture = data->hBalloonIcon ? data->hBalloonIcon : it->second.icon;
        }
        backend::SendNotice(notice);
    }
    return TRUE;
}
