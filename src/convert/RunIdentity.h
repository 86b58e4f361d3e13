// What tells one run of the program from every other, on this machine and on
// the others that share a folder: each platform's own answer.
#pragma once

#include <cstdint>
#include <string>

struct RunIdentity {
    std::string machine;  // the same for every run on one machine, different elsewhere
    std::string boot;     // changes when the machine starts anew ("-" where unknown)
    std::string space;    // the processes this one can see and ask about
    std::uint64_t pid = 0;
    std::uint64_t start = 0;  // when the process started, so that a reused id is told apart
};

RunIdentity ThisRun();

// Whether the process `pid` that started at `start` still runs; true when that
// cannot be told.
bool ProcessRuns(std::uint64_t pid, std::uint64_t start);
