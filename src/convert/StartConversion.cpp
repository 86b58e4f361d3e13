#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "GuardedText.h"
#include "SonelleDlg.h"

ConversionState g_conversion;

namespace {

const char* const kNameError = "Error Obtaining Complete File Name";

// Both search backwards from the end down to index 1 (index 0 is never examined).
// The dot search stops at the last folder separator, so a dot in a folder name
// is no extension.
long LastDot(const char* text) {
    for (long i = static_cast<long>(std::strlen(text)) - 1; i >= 1; --i) {
        if (text[i] == '.') return i;
        if (IsPathSeparator(text[i])) return -1;
    }
    return -1;
}

long LastSeparator(const char* text) {
    for (long i = static_cast<long>(std::strlen(text)) - 1; i >= 1; --i) {
        if (IsPathSeparator(text[i])) return i;
    }
    return -1;
}

}  // namespace

int SplitPath(const char* fullPath, GuardedText& folder, GuardedText& name, GuardedText& extension) {
    GuardedText work(500);
    folder.Assign("");
    name.Assign("");
    extension.Assign("");
    work.Assign(fullPath);
    if (work.storage[0] == '\0') return 0;

    long dot = LastDot(work.storage);
    if (dot >= 0) {
        extension.Assign(work.storage + dot + 1);  // cut silently: the output does not use it
        work.storage[dot] = '\0';
    }
    long slash = LastSeparator(work.storage);
    const char* namePart = slash >= 0 ? work.storage + slash + 1 : work.storage;
    std::size_t folderLength = slash >= 0 ? static_cast<std::size_t>(slash) + 1 : 0;
    // A cut folder or name would name another file: report it instead.
    if (std::strlen(namePart) + 1 > name.capacity || folderLength + 1 > folder.capacity) return 1;
    name.Assign(namePart);
    if (slash >= 0) {
        work.storage[slash + 1] = '\0';
        folder.Assign(work);
    }
    return 0;
}

std::string TooLongMessage(const char* path) {
    constexpr std::size_t kLongestPath = 299, kLongestFolder = 199, kLongestName = 99;
    std::string work = path;
    const long dot = LastDot(work.c_str());
    if (dot >= 0) work.resize(static_cast<std::size_t>(dot));
    const long slash = LastSeparator(work.c_str());
    const std::string folder = slash >= 0 ? work.substr(0, static_cast<std::size_t>(slash) + 1) : "";
    const std::string name = work.substr(folder.size());
    const char* const kInBytes = " bytes long: a letter of the Latin alphabet takes one byte, most other letters "
                                 "two (Cyrillic, Greek) or three (Chinese, Japanese).";
    std::string why;
    if (name.size() > kLongestName) {
        why = "The name of the video " + Quoted(name) + " is too long: without its extension, a name may be at most " +
              std::to_string(kLongestName) + kInBytes + "\n\nRename the video and try again.";
    } else if (folder.size() > kLongestFolder) {
        why = "The path of the folder " + Quoted(folder) + " is too long: a video's folder may be at most " +
              std::to_string(kLongestFolder) + kInBytes + "\n\nMove the video to a folder with a shorter path and try again.";
    } else {
        why = "The path of the video " + Quoted(path) + " is too long: the video's path, and its sound track's (with " +
              "\".WAV\" for the extension), may be at most " + std::to_string(kLongestPath) + kInBytes +
              "\n\nRename the video, or move it to a folder with a shorter path, and try again.";
    }
    return std::string(kNameError) + "\n\n" + why;
}

void StartConversion(CSonelleDlg& dialog, const char* chosenPath) {
    CFileDialog fileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr, 0, TRUE);
    GuardedText inputPath(300);
    GuardedText folder(200);
    GuardedText extension(10);
    GuardedText name(100);
    GuardedText outputPath(300);
    GuardedText chain(500);
    GuardedText escapedOutput(600);

    if (g_conversion.busy) return;
    CString chosen = chosenPath;
    if (!chosenPath) {
        // The open-file dialog may move the current folder, which the engine's
        // plug-in path is relative to: it is put back whatever the user picks.
        char currentFolder[4096];
        const DWORD folderLength = GetCurrentDirectoryA(sizeof currentFolder, currentFolder);
        const INT_PTR picked = fileDialog.DoModal();
        if (folderLength > 0 && folderLength < sizeof currentFolder) SetCurrentDirectoryA(currentFolder);
        if (picked == IDCANCEL) return;
        chosen = fileDialog.GetPathName();
    }
    if (static_cast<std::uint32_t>(chosen.GetLength()) + 1 > inputPath.capacity) {
        dialog.MessageBox(TooLongMessage(chosen).c_str(), "", MB_OK);
        return;
    }
    inputPath.Assign(chosen);
    if (SplitPath(inputPath.storage, folder, name, extension) != 0) {
        dialog.MessageBox(TooLongMessage(inputPath.storage).c_str(), "", MB_OK);
        return;
    }
    // A name that Windows keeps for a device names no file there (opening
    // "CON.mp4" opens the console): said before the video is even opened.
    if (kDeviceNamesReserved && IsReservedDeviceName(name.storage)) {
        const std::string wav = std::string(folder.storage) + name.storage + ".WAV";
        dialog.MessageBox(ReservedNameMessage(wav.c_str()).c_str(), "", MB_OK);
        return;
    }
    // A device or a pipe never ends (/dev/zero would convert forever): only a
    // file is handed to the engine.
    SourceFile source;
    if (source.Open(inputPath.storage) == SourceKind::NotAFile) {
        dialog.MessageBox(source.NotAFileMessage().c_str(), "", MB_OK);
        return;
    }

    // Output path: folder, name, ".WAV". Cut at its front it would be another file.
    if (std::strlen(folder.storage) + std::strlen(name.storage) + 4 + 1 > outputPath.capacity) {
        dialog.MessageBox(TooLongMessage(inputPath.storage).c_str(), "", MB_OK);
        return;
    }
    outputPath.Assign(folder);
    outputPath.Append(name);
    outputPath.Append(".WAV");

    // The record's output is free: no worker runs while `busy` is clear.
    OutputFile& output = g_conversion.output;
    if (!output.Inspect(outputPath.storage)) {
        dialog.MessageBox(kNameError, "", MB_OK);
        return;
    }
    if (output.Kind() != OutputKind::None) {
        // Never read and write the same file: compare the files, not only the names.
        if (output.IsSameFileAs(inputPath.storage)) {
            dialog.MessageBox(output.IsTheSourceMessage().c_str(), "", MB_OK);
            return;
        }
        if (output.Kind() == OutputKind::Folder || output.Kind() == OutputKind::Other) {
            dialog.MessageBox(output.CannotReplaceMessage().c_str(), "", MB_OK);
            return;
        }
        // Windows replaces no read-only file: said now, not after the conversion.
        if (output.IsReadOnly()) {
            dialog.MessageBox(output.ReadOnlyMessage().c_str(), "", MB_OK);
            return;
        }
        if (dialog.MessageBox(output.ReplaceQuestion().c_str(), "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }

    if (const DWORD error = output.CreateTemporary()) {
        dialog.MessageBox(output.CreateFailedMessage(error).c_str(), "", MB_OK);
        return;
    }
    // From here on every way out but the worker's start removes the new file.
    std::string engineSource, engineOutput;
    if (!EngineFileName(inputPath.storage, engineSource) || !EngineFileName(output.TemporaryPath(), engineOutput) ||
        !FormatChain(engineOutput.c_str(), escapedOutput, chain)) {
        output.Discard();
        dialog.MessageBox(kNameError, "", MB_OK);
        return;
    }

    g_conversion.engine = NewEngine(chain.storage);
    if (!g_conversion.engine) {
        output.Discard();
        dialog.MessageBox("Failed Instance", "", MB_OK);
        return;
    }
    WatchWhatTheEngineSays(g_conversion.engine);
    // A cancel pressed during an earlier attempt belongs to that attempt.
    g_conversion.cancelRequested = 0;
    g_conversion.busy = 1;

    g_conversion.player = libvlc_media_player_new(g_conversion.engine);
    if (!g_conversion.player) {
        libvlc_release(g_conversion.engine);
        g_conversion.engine = nullptr;
        g_conversion.busy = 0;
        output.Discard();
        dialog.MessageBox("Failed Player", "", MB_OK);
        return;
    }
    g_conversion.media = libvlc_media_new_path(g_conversion.engine, engineSource.c_str());
    if (!g_conversion.media) {
        ReleasePlayerAndEngine();
        g_conversion.busy = 0;
        output.Discard();
        dialog.MessageBox("Failed Path", "", MB_OK);
        return;
    }
    AttachChain(g_conversion.media, chain.storage);
    libvlc_media_player_set_media(g_conversion.player, g_conversion.media);

    g_conversion.workerHoldsOutput = 1;
    g_conversion.source = std::move(source);
    g_conversion.workerThread = AfxBeginThread(ConversionWorker, nullptr, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
    if (!g_conversion.workerThread) {
        g_conversion.workerHoldsOutput = 0;
        ReleasePlayerAndEngine();
        g_conversion.busy = 0;
        output.Discard();
        g_conversion.source.Close();
        dialog.MessageBox("Failed to Create Worker", "", MB_OK);
        return;
    }
    dialog.m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 15));
    dialog.m_progress.SendMessage(PBM_SETPOS, 0, 0);
}
