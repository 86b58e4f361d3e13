// The start of a conversion, in three steps: check the video and the names it
// gives, prepare the output (asking what must be asked) and the engine's
// chain, then start the engine and the worker. Each step shows its own
// message and leaves nothing behind when it cannot go on.
#include "StartConversion.h"

#include <cstring>
#include <string>
#include <utility>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "ConversionWorker.h"
#include "EngineSetup.h"
#include "GuardedText.h"
#include "Messages.h"
#include "PathLimits.h"
#include "PathParts.h"
#include "resource.h"

ConversionState g_conversion;

int SplitPath(const char* fullPath, GuardedText& folder, GuardedText& name, GuardedText& extension) {
    GuardedText work(kPathCapacity);
    folder.Assign("");
    name.Assign("");
    extension.Assign("");
    work.Assign(fullPath);
    if (work.storage[0] == '\0') return 0;

    // Both searches go backwards from the end down to index 1 (index 0 is
    // never examined); a dot in a folder's name is no extension.
    const std::size_t dot = ExtensionDot(work.storage, 1);
    if (dot != std::string_view::npos) {
        extension.Assign(work.storage + dot + 1);  // cut silently: the output does not use it
        work.storage[dot] = '\0';
    }
    const std::size_t folderLength = FolderLength(work.storage, 1);
    const char* namePart = work.storage + folderLength;
    // A cut folder or name would name another file: report it instead.
    if (std::strlen(namePart) + 1 > name.capacity || folderLength + 1 > folder.capacity) return 1;
    name.Assign(namePart);
    if (folderLength > 0) {
        work.storage[folderLength] = '\0';
        folder.Assign(work);
    }
    return 0;
}

namespace {

// What a start works on. The buffers are made at their fixed sizes as it
// begins and released in the reverse order on every way out.
struct Start {
    explicit Start(CWnd& owner) : dialog(owner) {}
    // Shows `text` on the main window (or keeps it for the list at the end of
    // several videos); false, so that a step can end with it.
    bool Say(const std::string& text) const {
        if (g_conversion.collectFailures) g_conversion.failure = text;
        else dialog.MessageBox(text.c_str(), "", MB_OK);
        return false;
    }

    CWnd& dialog;
    CFileDialog fileDialog{TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr, 0, TRUE};
    // As long as the platform's disks take them; the chain holds the
    // output's path with each character escaped.
    GuardedText inputPath{kPathCapacity};
    GuardedText folder{kPathCapacity};
    GuardedText extension{kExtensionCapacity};
    GuardedText name{kNameCapacity};
    GuardedText outputPath{kPathCapacity};
    GuardedText chain{2 * kPathCapacity + 256};
    GuardedText escapedOutput{2 * kPathCapacity};
    SourceFile source;
    std::string engineSource;
};

// The video: picked in the file dialog unless named.
bool Choose(Start& start, const char* chosenPath, CString& chosen) {
    if (chosenPath) {
        chosen = chosenPath;
        return true;
    }
    // The open-file dialog may move the current folder: it is put back
    // whatever the user picks, so that the program holds no folder of the
    // user's (Windows removes no folder that is a current one).
    char currentFolder[4096];
    const DWORD folderLength = GetCurrentDirectoryA(sizeof currentFolder, currentFolder);
    const INT_PTR picked = start.fileDialog.DoModal();
    if (folderLength > 0 && folderLength < sizeof currentFolder) SetCurrentDirectoryA(currentFolder);
    if (picked == IDCANCEL) return false;
    chosen = start.fileDialog.GetPathName();
    return true;
}

// Check: the path fits and splits, names a file, and gives an output path that fits.
bool Check(Start& start, const CString& chosen) {
    // Cut, a path or a name would name another file: one too long is refused.
    if (const std::string problem = LengthProblem(static_cast<const char*>(chosen)); !problem.empty()) {
        return start.Say(problem);
    }
    start.inputPath.Assign(chosen);
    const char* input = start.inputPath.storage;
    if (SplitPath(input, start.folder, start.name, start.extension) != 0) return start.Say(LoadMessage(IDS_NAME_ERROR));
    // A name that Windows keeps for a device names no file there (opening
    // "CON.mp4" opens the console): said before the video is even opened.
    if (kDeviceNamesReserved && IsReservedDeviceName(start.name.storage)) {
        return start.Say(ReservedNameMessage(std::string(start.folder.storage) + start.name.storage + ".WAV"));
    }
    // A device or a pipe never ends (/dev/zero would convert forever): only a
    // file is handed to the engine.
    if (start.source.Open(input) == SourceKind::NotAFile) return start.Say(NotAFileMessage(start.source));
    // Output path: folder, name, ".WAV" (its length was checked with the video's).
    if (std::strlen(start.folder.storage) + std::strlen(start.name.storage) + 4 + 1 > start.outputPath.capacity) {
        return start.Say(LoadMessage(IDS_NAME_ERROR));
    }
    start.outputPath.Assign(start.folder);
    start.outputPath.Append(start.name);
    start.outputPath.Append(".WAV");
    return true;
}

// Whether what stands at the output name may be replaced: never the video
// itself, nor a folder, a pipe or a read-only file; a file or a link only if
// the user says so.
bool MayReplace(Start& start, const OutputFile& output) {
    if (output.Kind() == OutputKind::None) return true;
    // Never read and write the same file: compare the files, not only the names.
    if (output.IsSameFileAs(start.inputPath.storage)) return start.Say(LoadMessage(IDS_IS_THE_SOURCE, {output.Path()}));
    if (output.Kind() == OutputKind::Folder || output.Kind() == OutputKind::Other) {
        return start.Say(CannotReplaceMessage(output));
    }
    // Windows replaces no read-only file: said now, not after the conversion.
    if (output.IsReadOnly()) return start.Say(ReadOnlyMessage(output));
    return start.dialog.MessageBox(ReplaceQuestion(output).c_str(), "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Prepare: the output's questions, the file the engine writes and the chain
// that names it. The record's output is free: no worker runs while `busy` is clear.
bool Prepare(Start& start) {
    OutputFile& output = g_conversion.output;
    if (!output.Inspect(start.outputPath.storage)) return start.Say(LoadMessage(IDS_NAME_ERROR));
    if (!MayReplace(start, output)) return false;
    if (const FileError error = output.CreateTemporary(); error != FileError::None) {
        return start.Say(CreateFailedMessage(output, error));
    }
    // From here on every way out but the worker's start removes the new file.
    std::string engineOutput;
    if (!EngineFileName(start.inputPath.storage, start.engineSource) ||
        !EngineFileName(output.TemporaryPath(), engineOutput) ||
        !FormatChain(engineOutput.c_str(), start.escapedOutput, start.chain)) {
        output.Discard();
        return start.Say(LoadMessage(IDS_NAME_ERROR));
    }
    return true;
}

// Undoes a start that got as far as the engine and says why it stopped.
bool Abandon(Start& start, MessageId why) {
    ReleasePlayerAndEngine();
    g_conversion.busy = 0;
    g_conversion.output.Discard();
    return start.Say(LoadMessage(why));
}

// Start: the engine, its player and media, then the worker.
bool Launch(Start& start) {
    g_conversion.engine = NewEngine(start.chain.storage);
    if (!g_conversion.engine) return Abandon(start, IDS_FAILED_INSTANCE);
    WatchWhatTheEngineSays(g_conversion.engine);
    // A cancel pressed during an earlier attempt belongs to that attempt.
    g_conversion.cancelRequested = 0;
    g_conversion.busy = 1;
    g_conversion.player = libvlc_media_player_new(g_conversion.engine);
    if (!g_conversion.player) return Abandon(start, IDS_FAILED_PLAYER);
    g_conversion.media = libvlc_media_new_path(g_conversion.engine, start.engineSource.c_str());
    if (!g_conversion.media) return Abandon(start, IDS_FAILED_PATH);
    AttachChain(g_conversion.media, start.chain.storage);
    libvlc_media_player_set_media(g_conversion.player, g_conversion.media);

    g_conversion.workerHoldsOutput = 1;
    g_conversion.source = std::move(start.source);
    // The worker deletes its thread object as it ends: no pointer to it is kept.
    if (!AfxBeginThread(ConversionWorker, nullptr, THREAD_PRIORITY_NORMAL, 0, 0, nullptr)) {
        g_conversion.workerHoldsOutput = 0;
        g_conversion.source.Close();
        return Abandon(start, IDS_FAILED_WORKER);
    }
    return true;
}

}  // namespace

bool StartConversion(CWnd& dialog, const char* chosenPath) {
    // The window starts nothing while a conversion is under way; were one
    // still to hold the output, engine or player, a start would take them
    // from under it.
    if (g_conversion.busy || g_conversion.workerHoldsOutput) return false;
    Start start(dialog);
    CString chosen;
    if (!Choose(start, chosenPath, chosen) || !Check(start, chosen) || !Prepare(start) || !Launch(start)) return false;
    HWND bar = ::GetDlgItem(dialog.m_hWnd, IDC_CONVERT_PROGRESS);
    ::SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 15));
    ::SendMessageA(bar, PBM_SETPOS, 0, 0);
    return true;
}
