#include "CommandLine.h"

#include <algorithm>

#include "Messages.h"
#include "PathParts.h"
#include "SourceFile.h"

const char* const kUsageText =
    "Usage: sonelle [VIDEO]...\n"
    "Extracts the sound track of a video into a WAV file beside it (16-bit PCM,\n"
    "stereo, 44,100 Hz), named after the video with the extension .WAV.\n"
    "\n"
    "With VIDEO the conversion starts at once, and several are converted in turn;\n"
    "without, pick one in the window, or drop videos on it. After several, the exit\n"
    "status is 1 when one or more could not be converted, else 0.\n"
    "\n"
#ifdef _WIN32
    "  -h, --help, /?  show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              what follows is a file name, even if it begins with '-'\n";
#else
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             what follows is a file name, even if it begins with '-'\n";
#endif

namespace {

// Windows programs answer "/?" with their help; no file can have that name
// there, whereas on Linux it names the file "?" in the root folder.
bool AsksForHelp(const std::string& arg) {
#ifdef _WIN32
    if (arg == "/?") return true;
#endif
    return arg == "--help" || arg == "-h";
}

std::string Cannot(const std::string& path, MessageId cause) {
    return LoadMessage(IDS_CANNOT_CONVERT, {Shown(path), LoadMessage(cause)});
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A file address ("file:///home/me/clip%20one.mp4", as file managers and
// browsers hand them on) as the file's name; false, with `problem` set, for
// one that names no file on this computer.
bool FileAddressToName(const std::string& address, std::string& name, std::string& problem) {
    std::string rest = address.substr(7);  // after "file://"
    const std::size_t pathStart = rest.find('/');
    const std::string host = rest.substr(0, pathStart);
    rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    name.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const int high = rest[i] == '%' && i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
        if (low >= 0) {
            name += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            name += rest[i];
        }
    }
    const bool local = host.empty() || StartsWithIgnoringCase(host, "localhost");
#ifdef _WIN32
    // file:///C:/v/clip.mp4 is C:\v\clip.mp4; file://server/share/clip.mp4 a share's.
    if (local && name.size() > 2 && name[2] == ':') name.erase(0, 1);
    else if (!local) name = "//" + host + name;
    std::replace(name.begin(), name.end(), '/', '\\');
#else
    if (!local) {
        problem = LoadMessage(IDS_CANNOT_CONVERT, {address, LoadMessage(IDS_ON_ANOTHER_COMPUTER, {host})});
        return false;
    }
#endif
    if (rest.empty() || name.find('\0') != std::string::npos) {
        problem = Cannot(address, IDS_NAMES_NO_FILE);
        return false;
    }
    return true;
}

}  // namespace

CommandLine ReadArguments(const std::vector<std::string>& args, const std::vector<bool>& unconvertible) {
    CommandLine result;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && AsksForHelp(arg)) {
            return CommandLine{CommandLine::Action::Help, {}, {}};
        } else if (!optionsEnd && arg == "--version") {
            return CommandLine{CommandLine::Action::Version, {}, {}};
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (result.action != CommandLine::Action::Usage) {
                result.action = CommandLine::Action::Usage;
                result.problem = "unknown option '" + arg + "'";
            }
        } else {
            NamedVideo video;
            if (i < unconvertible.size() && unconvertible[i]) {
                // A name that the code page cannot hold stands as an empty one: say why.
                video.problem = LoadMessage(IDS_NOT_IN_CODE_PAGE);
            } else if (arg.empty()) {
                video.problem = LoadMessage(IDS_EMPTY_NAME);
            } else if (StartsWithIgnoringCase(arg, "file://")) {
                if (!FileAddressToName(arg, video.path, video.problem)) video.path.clear();
            } else {
                video.path = arg;
            }
            result.videos.push_back(std::move(video));
        }
    }
    if (result.action == CommandLine::Action::Usage) result.videos.clear();
    return result;
}

std::vector<std::string> ProgramArguments(std::vector<bool>& unconvertible) {
    std::vector<std::string> args;
    unconvertible.clear();
#ifndef _WIN32
    // A name here is bytes, whatever their encoding: it reaches the program as
    // it was given, as one picked in the file dialog does.
    for (int i = 1; i < __argc; ++i) {
        args.emplace_back(__argv[i]);
        unconvertible.push_back(false);
    }
#else
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return args;
    // Names reach the program as the 8-bit calls' code page holds them; where
    // that is not UTF-8, a name it cannot hold is not guessed at.
    const bool utf8 = GetACP() == CP_UTF8;
    for (int i = 1; i < count; ++i) {
        BOOL usedDefault = FALSE;
        const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
        BOOL* used = utf8 ? nullptr : &usedDefault;
        std::string arg;
        const int bytes = WideCharToMultiByte(CP_ACP, flags, wide[i], -1, nullptr, 0, nullptr, used);
        if (bytes > 0) {
            arg.resize(static_cast<std::size_t>(bytes));
            if (WideCharToMultiByte(CP_ACP, flags, wide[i], -1, arg.data(), bytes, nullptr, used) != bytes) {
                usedDefault = TRUE;
            }
            arg.pop_back();  // the terminating zero
        }
        const bool lost = bytes <= 0 || usedDefault;
        args.push_back(lost ? std::string() : arg);
        unconvertible.push_back(lost);
    }
    LocalFree(wide);
#endif
    return args;
}

CommandLine ReadProgramCommandLine() {
    std::vector<bool> unconvertible;
    const std::vector<std::string> args = ProgramArguments(unconvertible);
    return ReadArguments(args, unconvertible);
}

std::string SourceProblem(const char* path, std::string& fullPath) {
    fullPath = FullPath(path);

    // What the name leads to (through links), without opening it for reading:
    // a device is not opened at all.
    HANDLE file = OpenExisting(fullPath.c_str(), 0, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return Cannot(fullPath, IDS_NO_SUCH_FILE);
        }
        if (error == ERROR_ACCESS_DENIED) return Cannot(fullPath, IDS_NO_PERMISSION_TO_READ);
        return Cannot(fullPath, IDS_CANNOT_OPEN);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return Cannot(fullPath, IDS_CANNOT_OPEN);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Cannot(fullPath, IDS_IS_A_FOLDER);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return Cannot(fullPath, IDS_IS_NOT_A_FILE);
    file = OpenExisting(fullPath.c_str(), GENERIC_READ, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return Cannot(fullPath, GetLastError() == ERROR_ACCESS_DENIED ? IDS_NO_PERMISSION_TO_READ : IDS_CANNOT_OPEN);
    }
    CloseHandle(file);
    return {};
}
