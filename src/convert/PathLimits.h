// The longest names and paths the platform's disks take, and the capacities
// of the buffers that hold them as the program's 8-bit text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef _WIN32
// Windows counts names and paths in UTF-16 units, which the user sees as
// characters: a name of 255, a path of 32,767 with its terminator in the wide
// calls' long form (less what that form adds: "\\?\UNC\" for "\\" of a share).
// In the program's 8-bit text a unit takes at most three bytes (UTF-8: four
// for a pair of units).
inline constexpr std::uint32_t kLongestName = 255;
inline constexpr std::uint32_t kLongestPath = 32767 - 1 - 6;
inline constexpr std::uint32_t kBytesPerLetter = 3;
// The engine opens a video by its plain path, which Windows holds to MAX_PATH
// (259 and the terminator) unless the system's long-path switch is on.
inline constexpr std::uint32_t kLongestEngineSource = 259;
#else
// A name of NAME_MAX (255) bytes, a path of PATH_MAX (4,096) with its terminator.
inline constexpr std::uint32_t kLongestName = 255;
inline constexpr std::uint32_t kLongestPath = 4095;
inline constexpr std::uint32_t kBytesPerLetter = 1;
inline constexpr std::uint32_t kLongestEngineSource = kLongestPath;
#endif

inline constexpr std::uint32_t kNameCapacity = kLongestName * kBytesPerLetter + 1;
inline constexpr std::uint32_t kPathCapacity = kLongestPath * kBytesPerLetter + 1;
// An extension is not part of the output's name: any fits, and it is cut.
inline constexpr std::uint32_t kExtensionCapacity = 10;

// The length of `text` as the platform counts a name's length: bytes here,
// UTF-16 units on Windows (of the 8-bit calls' code page).
std::size_t Letters(std::string_view text);
