/*
 * Writes the mark that ties a private folder to the run that made it, and judges from such a mark
 * whether that run is over. RunMark and ParseMark keep one layout between them: the heading line,
 * then labelled machine, boot and process lines. StateOfRun compares a parsed mark with ThisRun
 * and asks ProcessRuns only when machine, boot and space all match.
 */
#include "Leftovers.h"

#include <cstring>
#include <sstream>

#include "RunIdentity.h"

namespace {

constexpr char kMarkHeading[] = "Sonelle working folder";

bool ParseMark(const std::string& mark, RunIdentity& run) {
    std::istringstream lines(mark);
    std::string heading, machine, boot, process;
    if (!std::getline(lines, heading) || heading != kMarkHeading) return false;
    // Values are split at white space: were the machine empty, "boot" would be taken as its value
    // and the read would run out of words.
    if (!(lines >> machine >> run.machine >> boot >> run.boot >> process >> run.space >> run.pid >> run.start)) {
        return false;
    }
    return machine == "machine" && boot == "boot" && process == "process";
}

}  // namespace

bool IsPrivateFolderName(const char* name) {
    if (std::strlen(name) != kPrivateNameLength || std::strncmp(name, kPrivatePrefix, sizeof kPrivatePrefix - 1) != 0) {
        return false;
    }
    for (const char* digit = name + sizeof kPrivatePrefix - 1; *digit; ++digit) {
        if (!((*digit >= '0' && *digit <= '9') || (*digit >= 'a' && *digit <= 'f'))) return false;
    }
    return true;
}

std::string RunMark() {
    const RunIdentity run = ThisRun();
    return std::string(kMarkHeading) + "\nmachine " + run.machine + "\nboot " + run.boot + "\nprocess " + run.space +
           " " + std::to_string(run.pid) + " " + std::to_string(run.start) + "\n";
}

RunState StateOfRun(const std::string& mark, std::int64_t secondsSinceChange) {
    RunIdentity other;
    if (!ParseMark(mark, other)) return RunState::NotOurs;
    const RunIdentity self = ThisRun();
    // Another machine, or processes this one cannot see (another container):
    // only a long silence tells.
    if (other.machine != self.machine || (other.boot == self.boot && other.space != self.space)) {
        return secondsSinceChange >= kSilentForeignRun ? RunState::Dead : RunState::Alive;
    }
    if (other.boot != self.boot) return RunState::Dead;  // this machine has started anew since
    // The start time must match too, so a reused process id counts as dead.
    return ProcessRuns(other.pid, other.start) ? RunState::Alive : RunState::Dead;
}
