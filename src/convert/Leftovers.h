// The private folders a conversion works in, beside the output: what is in
// one, the mark that proves a folder is ours, and the removal of what a dead
// run left. Written natively for each platform (Leftovers_posix.cpp,
// Leftovers_win32.cpp, with what they share with the output file in
// NativeFolders.h): what a user's folder may hold differs by nature.
//
// Only a folder named exactly ".sonelle-" and 8 lowercase hex digits, owned by
// this user, not a link, holding nothing but the entries below, with a mark
// whose run is known to be over, is ever removed; it is removed through the
// handle that was checked. Anything else, however like ours it looks, is the
// user's and is left whole.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char kPrivatePrefix[] = ".sonelle-";
inline constexpr std::size_t kPrivateNameLength = sizeof kPrivatePrefix - 1 + 8;
// What a private folder holds: the mark, the file the engine writes (plainly
// unfinished), and the file a look at the disk writes and removes at once.
inline constexpr char kMarkName[] = "made-by-sonelle";
inline constexpr char kTemporaryName[] = "sound.WAV.part";
inline constexpr char kProbeName[] = "room";

// Whether `name` is one a private folder is given.
bool IsPrivateFolderName(const char* name);

// The mark's text for this run: the program, the machine, the process.
std::string RunMark();

// A run that a mark names: on this machine and ended, or elsewhere and silent
// for a week. A run on another machine of a share cannot be asked whether it
// lives (its locks are not seen here): only a folder that nothing has changed
// for far longer than any conversion takes is its leftover.
enum class RunState { Alive, Dead, NotOurs };
RunState StateOfRun(const std::string& mark, std::int64_t secondsSinceChange);
inline constexpr std::int64_t kSilentForeignRun = 7 * 24 * 3600;
