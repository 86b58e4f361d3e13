// The process's command line, kept as Windows keeps it: one text, the arguments
// quoted where needed, and split again by CommandLineToArgvW.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace {

std::u16string g_wide;
std::string g_narrow;

std::u16string Wide(const char* text) {
    // A name here is bytes, and may not be UTF-8 (an old Latin-1 name). Each
    // byte that is not becomes a lone surrogate, as Windows holds a name that
    // no code page can: the strict conversion back then refuses the name,
    // where a replacement character would silently name another file.
    std::u16string out;
    const std::size_t length = std::strlen(text);
    for (std::size_t at = 0; at < length;) {
        char16_t unit[2];
        int taken = 0, got = 0;
        for (int bytes = 1; bytes <= 4 && at + bytes <= length && got == 0; ++bytes) {
            got = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text + at, bytes, unit, 2);
            taken = bytes;
        }
        if (got > 0) {
            out.append(unit, static_cast<std::size_t>(got));
            at += static_cast<std::size_t>(taken);
        } else {
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[at]));
            ++at;
        }
    }
    return out;
}

std::string Narrow(const std::u16string& text) {
    if (text.empty()) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
    out.pop_back();
    return out;
}

// Quotes an argument so that the runtime's rules give it back unchanged.
std::u16string Quoted(const std::u16string& arg) {
    if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) return arg;
    std::u16string out = u"\"";
    std::size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');  // before the closing quote
    return out + u"\"";
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

void core::SetCommandLine(int argc, char** argv) {
    g_wide.clear();
    for (int i = 0; i < argc; ++i) {
        if (i > 0) g_wide += u' ';
        const std::u16string arg = Wide(argv[i]);
        // The program's name has no escapes: only quotes around it.
        g_wide += i == 0 ? (arg.find_first_of(u" \t") == std::u16string::npos ? arg : u"\"" + arg + u"\"") : Quoted(arg);
    }
    g_narrow = Narrow(g_wide);
}

const char* core::CommandLineArguments() {
    const char* at = g_narrow.c_str();
    if (*at == '"') {
        const char* end = std::strchr(at + 1, '"');
        at = end ? end + 1 : at + std::strlen(at);
    } else {
        while (*at && *at != ' ' && *at != '\t') ++at;
    }
    while (*at == ' ' || *at == '\t') ++at;
    return at;
}

LPWSTR GetCommandLineW() { return g_wide.data(); }

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    const char16_t* at = commandLine ? commandLine : u"";
    if (!*at) {
        // An empty command line stands for the program alone.
        char path[4096];
        args.push_back(Wide(GetModuleFileNameA(nullptr, path, sizeof path) ? path : ""));
    } else {
        std::u16string program;
        if (*at == u'"') {
            for (++at; *at && *at != u'"'; ++at) program += *at;
            if (*at) ++at;
        } else {
            for (; *at && !IsBlank(*at); ++at) program += *at;
        }
        args.push_back(program);
        for (;;) {
            while (IsBlank(*at)) ++at;
            if (!*at) break;
            std::u16string arg;
            bool quoted = false;
            for (; *at && (quoted || !IsBlank(*at)); ++at) {
                std::size_t backslashes = 0;
                while (*at == u'\\') ++backslashes, ++at;
                if (*at == u'"') {
                    arg.append(backslashes / 2, u'\\');
                    if (backslashes % 2) {
                        arg += u'"';
                    } else if (quoted && at[1] == u'"') {
                        arg += u'"';  // "" inside quotes: a quote
                        ++at;
                    } else {
                        quoted = !quoted;
                    }
                } else {
                    arg.append(backslashes, u'\\');
                    if (!*at || (!quoted && IsBlank(*at))) break;
                    arg += *at;
                }
            }
            args.push_back(arg);
            if (!*at) break;
        }
    }
    // One block (LocalFree frees it): the pointers, then the texts.
    std::size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* pointers = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + (args.size() + 1) * sizeof(LPWSTR));
    for (std::size_t i = 0; i < args.size(); ++i) {
        pointers[i] = text;
        text = std::copy(args[i].begin(), args[i].end(), text);
        *text++ = u'\0';
    }
    pointers[args.size()] = nullptr;
    *count = static_cast<int>(args.size());
    return pointers;
}
