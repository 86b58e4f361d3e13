// The destination a stand-in engine writes to: the chain's dst="...", with the
// engine's escapes undone. Empty when the option names no destination.
#pragma once

#include <string>

inline std::string ChainDestination(const std::string& option) {
    std::size_t at = option.find("dst=\"");
    if (at == std::string::npos) return "";
    std::string destination;
    for (at += 5; at < option.size() && option[at] != '"'; ++at) {
        if (option[at] == '\\' && at + 1 < option.size()) ++at;
        destination += option[at];
    }
    return destination;
}
