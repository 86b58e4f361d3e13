// A path's parts: its folder, its name and its extension, and letter case as
// file systems that ignore it compare names. The one place paths are taken
// apart: the program's own code and the platform layer both read them here.
// Plain C++, so that any part of the program may include it.
#pragma once

#include <cstddef>
#include <string_view>

// Whether a character ends a folder in a path: Windows takes '\\' and '/'.
constexpr bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The length of the folder part, with its trailing separator (0 when the path
// has none); only separators at `from` or after count.
constexpr std::size_t FolderLength(std::string_view path, std::size_t from = 0) {
    for (std::size_t i = path.size(); i > from; --i) {
        if (IsPathSeparator(path[i - 1])) return i;
    }
    return 0;
}

// The last part of a path, after its folder.
constexpr std::string_view NameOf(std::string_view path) { return path.substr(FolderLength(path)); }

// Where the dot that starts the extension stands: the last dot of the last
// part, at `from` or after (a dot in a folder's name is no extension);
// npos when there is none.
constexpr std::size_t ExtensionDot(std::string_view path, std::size_t from = 0) {
    for (std::size_t i = path.size(); i > from; --i) {
        if (path[i - 1] == '.') return i - 1;
        if (IsPathSeparator(path[i - 1])) break;
    }
    return std::string_view::npos;
}

// Letter case as FAT, exFAT and shares ignore it for the names we compare:
// ASCII letters only.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && SameIgnoringCase(text.substr(0, start.size()), start);
}
