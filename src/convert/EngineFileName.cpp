// File names as the engine takes them. Kept apart from the engine set-up, so
// that what uses it needs no engine.
#include <string>
#include <vector>

#include "EngineSetup.h"
#include "afxwin.h"

bool EngineFileName(const char* path, std::string& utf8) {
#ifndef _WIN32
    // A name here is bytes, which the engine opens as they are, UTF-8 or not.
    utf8 = path;
    return true;
#else
    // Windows before 10 (1903) ignores the manifest's UTF-8 code page and gives
    // names in the system's code page, which the engine would misread.
    if (GetACP() == CP_UTF8) {
        utf8 = path;
        return true;
    }
    utf8.clear();
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 0) return false;
    std::vector<WCHAR> wide(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide.data(), units) != units) return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    utf8.resize(static_cast<std::size_t>(bytes));
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), bytes, nullptr, nullptr) != bytes) return false;
    utf8.pop_back();  // the terminating zero
    return true;
#endif
}
