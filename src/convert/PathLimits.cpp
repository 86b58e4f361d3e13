/*
 * Measures text against name limits; on Windows a sizing call counts units without storing them.
 */
#include "PathLimits.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::size_t Letters(std::string_view text) {
#ifdef _WIN32
    if (text.empty()) return 0;
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // Zero means the call failed: the byte count stands in.
    return units > 0 ? static_cast<std::size_t>(units) : text.size();
#else
    return text.size();
#endif
}
