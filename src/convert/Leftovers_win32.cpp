// Removes only private folders this program made and a dead run left: each is
// opened once, not following a link and sharing no delete, so that it can be
// neither renamed nor replaced while it is checked (owner, entries listed
// through that handle, mark); its files and then itself are deleted through
// handles opened inside it.
#include <windows.h>
#include <aclapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Leftovers.h"
#include "NativeFolders.h"
#include "RunIdentity.h"

namespace {

std::uint64_t Ticks(const FILETIME& time) {
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

bool IsOwnEntry(const char* name) {
    return lstrcmpA(name, kMarkName) == 0 || lstrcmpA(name, kTemporaryName) == 0 || lstrcmpA(name, kProbeName) == 0;
}

bool DeleteThrough(HANDLE handle) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
}

// `name` (ours, ASCII) in the folder; a drive's root already ends with its separator.
std::wstring Inside(const std::wstring& folder, const std::wstring& name) {
    return (!folder.empty() && folder.back() == L'\\' ? folder : folder + L"\\") + name;
}

std::wstring Inside(const std::wstring& folder, const std::string& name) {
    return Inside(folder, std::wstring(name.begin(), name.end()));
}

std::string ReadMark(const std::wstring& folder) {
    // Shared for deleting: the mark is held open for its removal meanwhile.
    Handle mark(CreateFileW(Inside(folder, kMarkName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    char text[512];
    DWORD length = 0;
    if (!mark.valid() || !ReadFile(mark.get(), text, sizeof text, &length, nullptr)) return {};
    return std::string(text, length);
}

struct Entry {
    std::string name;
    DWORD attributes;
    std::uint64_t written;
};

// What a folder holds, listed through its handle.
bool ListThrough(HANDLE folder, std::vector<Entry>& listed) {
    alignas(8) unsigned char buffer[16384];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
        kind = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            const int letters = static_cast<int>(info->FileNameLength / sizeof(WCHAR));
            std::string name(WideCharToMultiByte(CP_ACP, 0, info->FileName, letters, nullptr, 0, nullptr, nullptr), '\0');
            WideCharToMultiByte(CP_ACP, 0, info->FileName, letters, name.data(), static_cast<int>(name.size()), nullptr,
                                nullptr);
            listed.push_back({name, info->FileAttributes, static_cast<std::uint64_t>(info->LastWriteTime.QuadPart)});
            if (info->NextEntryOffset == 0) break;
            at += info->NextEntryOffset;
        }
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

void RemoveIfLeftover(const std::wstring& path) {
    // Without delete sharing: a running conversion holds its folder so, and
    // this open then fails; once it succeeds no one can rename the folder.
    Handle folder(CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION about{};
    if (!folder.valid() || !IsOwnFolder(folder.get()) || !GetFileInformationByHandle(folder.get(), &about)) return;
    std::uint64_t newest = Ticks(about.ftLastWriteTime);
    std::vector<Entry> listed;
    if (!ListThrough(folder.get(), listed)) return;
    std::vector<HANDLE> entries;
    bool ours = true;
    for (const Entry& entry : listed) {
        if (entry.name == "." || entry.name == "..") continue;
        HANDLE file = INVALID_HANDLE_VALUE;
        if (IsOwnEntry(entry.name.c_str()) && !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            file = CreateFileW(Inside(path, entry.name).c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        }
        if (file == INVALID_HANDLE_VALUE) {
            ours = false;
            break;
        }
        entries.push_back(file);
        if (entry.written > newest) newest = entry.written;
    }

    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto silent = static_cast<std::int64_t>((Ticks(now) - newest) / 10000000);
    const bool dead = ours && StateOfRun(ReadMark(path), silent) == RunState::Dead;
    for (HANDLE file : entries) {
        if (dead) DeleteThrough(file);
        CloseHandle(file);
    }
    if (dead) DeleteThrough(folder.get());
}

}  // namespace

RunIdentity ThisRun() {
    RunIdentity run;
    char guid[64] = {};
    DWORD size = sizeof guid;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) == ERROR_SUCCESS &&
        guid[0]) {
        run.machine = guid;
    } else {
        char host[256] = {};
        DWORD length = sizeof host;
        GetComputerNameExA(ComputerNameDnsFullyQualified, host, &length);
        run.machine = std::string("host:") + host;
    }
    // A process's start time tells a reused process id apart, across restarts too.
    run.boot = "-";
    run.space = "-";
    run.pid = GetCurrentProcessId();
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) run.start = Ticks(created);
    return run;
}

bool ProcessRuns(std::uint64_t pid, std::uint64_t start) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process; else it cannot be told
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
                      (!GetProcessTimes(process, &created, &exited, &kernel, &user) || Ticks(created) == start);
    CloseHandle(process);
    return runs;
}

bool IsOwnFolder(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool own = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char answer[256];
        DWORD needed = 0;
        if (GetTokenInformation(token, TokenUser, answer, sizeof answer, &needed)) {
            own = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(answer)->User.Sid);
        }
        if (!own && GetTokenInformation(token, TokenOwner, answer, sizeof answer, &needed)) {
            own = EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(answer)->Owner);
        }
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return own;
}

void RemoveLeftovers(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW(Inside(folder, std::string(kPrivatePrefix) + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        // Our names are ASCII: a name with other letters is none of ours.
        std::string name;
        for (const WCHAR* at = entry.cFileName; *at; ++at) name += *at < 128 ? static_cast<char>(*at) : '?';
        if (IsPrivateFolderName(name.c_str())) names.push_back(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const std::wstring& name : names) RemoveIfLeftover(Inside(folder, name));
}
