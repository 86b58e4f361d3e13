// What the program is asked on its command line, and whether a file named
// there (or dropped on the window) can be converted.
#pragma once

#include <string>
#include <vector>

#include "afxwin.h"

// A video named on the command line or dropped on the window: its name, or
// why that name cannot be used.
struct NamedVideo {
    std::string path;
    std::string problem;
    bool operator==(const NamedVideo&) const = default;
};

struct CommandLine {
    enum class Action { Window, Help, Version, Usage };
    Action action = Action::Window;
    // Window: the videos to convert at once, in turn (none: the window waits).
    std::vector<NamedVideo> videos;
    // Usage: what is wrong with the arguments.
    std::string problem;
};

// The arguments after the program's name, in the 8-bit file-name encoding;
// those marked in `unconvertible` could not be held in it.
CommandLine ReadArguments(const std::vector<std::string>& args, const std::vector<bool>& unconvertible = {});

// The process's arguments after the program's name. On Windows the wide
// command line split, each argument converted to 8-bit text as file names are,
// and one that the code page cannot hold marked in `unconvertible`; here the
// bytes as they were given.
std::vector<std::string> ProgramArguments(std::vector<bool>& unconvertible);

// ReadArguments on the process's own command line.
CommandLine ReadProgramCommandLine();

extern const char* const kUsageText;

// Empty when `path` names something a conversion can read: an existing file
// (through links). Otherwise the message that says why not. `fullPath`
// receives the path made full from the current folder.
std::string SourceProblem(const char* path, std::string& fullPath);
