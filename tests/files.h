// Small file helpers the tests share: a folder of their own, what it holds, a
// file's bytes. Paths are the 8-bit strings the program's own calls take.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "win32.h"

namespace testfiles {

// The platform's folder separator, as its file dialog writes paths.
#ifdef _WIN32
inline const std::string kSep = "\\";
#else
inline const std::string kSep = "/";
#endif

// A new empty folder in the temporary folder, named after `stem`.
inline std::string MakeDir(const std::string& stem) {
    std::random_device random;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (;;) {
        std::filesystem::path dir = temp / (stem + "-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(dir, error)) return dir.string();
        if (error) std::abort();
    }
}

// Everything in `dir`, the folder itself stays.
inline void Empty(const std::string& dir) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::filesystem::remove_all(entry.path(), error);
    }
}

inline void Remove(const std::string& dir) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

// A name as the program's 8-bit calls spell it. On Windows those take the ANSI
// code page, which the library's own conversion of a path need not be.
inline std::string NameOf(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring wide = path.filename().wstring();
    const int size = static_cast<int>(wide.size());
    std::string name(WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, name.data(), static_cast<int>(name.size()), nullptr, nullptr);
    return name;
#else
    return path.filename().string();
#endif
}

inline std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) names.insert(NameOf(entry.path()));
    return names;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testfiles
