// The process's arguments, as the C runtime of Windows keeps them (__argc,
// __argv): here they are the bytes the process was started with, unchanged.
// WinMain is handed the arguments after the program's name as one text,
// quoted where Windows' runtime would need it to split them back.
#include <string>

#include "internal.h"

int __argc = 0;
char** __argv = nullptr;

namespace {

std::string g_arguments;

std::string Quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');  // before the closing quote
    return out + "\"";
}

}  // namespace

void core::SetCommandLine(int argc, char** argv) {
    __argc = argc;
    __argv = argv;
    g_arguments.clear();
    for (int i = 1; i < argc; ++i) g_arguments += (i > 1 ? " " : "") + Quoted(argv[i]);
}

const char* core::CommandLineArguments() { return g_arguments.c_str(); }
