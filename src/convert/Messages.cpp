/*
 * Turns what a conversion found into the text its user reads. The texts stand in one table indexed
 * by MessageId, and LoadMessage fills their numbered marks; the composing functions pick an id
 * from an output's kind, an outcome or an error, and may pass a second loaded message as an
 * insert. Shown shortens long paths on the way, and LengthProblem answers with an empty string
 * when nothing is too long. FailedVideosMessage works the other way round: it cuts finished
 * messages down to their reasons and joins them into one text.
 */
#include "Messages.h"

#include <algorithm>
#include <cstdio>

#include "PathLimits.h"
#include "PathParts.h"

namespace {

// Built from the same list as the MessageId enum, in the same order, so an id is the index of its
// own text.
const char* const kMessages[] = {
#define MESSAGE(id, text) text,
#include "messages.inc"
#undef MESSAGE
};

// A length as a person reads it: "9.92 seconds", "12.5 seconds", "3 min 20 s", "1 h 05 min 12 s".
std::string Length(std::int64_t ms) {
    char text[40];
    // From a minute up, the rest of a second is dropped, not rounded: 200999 ms gives s = 200 and
    // "3 min 20 s".
    const std::int64_t s = ms / 1000;
    if (ms < 10000) std::snprintf(text, sizeof text, "%.2f seconds", static_cast<double>(ms) / 1000);
    else if (ms < 60000) std::snprintf(text, sizeof text, "%.1f seconds", static_cast<double>(ms) / 1000);
    else if (s < 3600) std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(s / 60), static_cast<int>(s % 60));
    else {
        std::snprintf(text, sizeof text, "%d h %02d min %02d s", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    }
    return text;
}

// The result points into `path`, which must outlive it.
std::string_view FolderOf(const char* path) { return std::string_view(path).substr(0, FolderLength(path)); }

#ifdef _WIN32
// A constant instead of #ifdef at each use: both wordings are compiled on every platform, so the
// table must hold the ids of both.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

}  // namespace

std::string LoadMessage(MessageId id, std::initializer_list<std::string_view> inserts) {
    const char* text = kMessages[id];
    std::string out;
    for (const char* at = text; *at; ++at) {
        // inserts.size() stands for "no insert here". "%2" gives index 1; with only one insert
        // that is out of range, so the mark is copied as it stands. Looking at at[1] stays inside
        // the text, since after a last '%' it is the terminator.
        const std::size_t number = at[0] == '%' && at[1] >= '1' && at[1] <= '9' ? static_cast<std::size_t>(at[1] - '1')
                                                                                 : inserts.size();
        if (number < inserts.size()) {
            out += inserts.begin()[number];
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

std::string LengthProblem(std::string_view path) {
    constexpr std::size_t kWav = 4;  // ".WAV"
    // Taken apart as SplitPath does: its first character is never a separator.
    const std::string_view work = path.substr(0, std::min(path.size(), ExtensionDot(path, 1)));
    // `work` is the path without its extension and `name` its last part: "a/film.ts" gives
    // "a/film" and "film".
    const std::string_view name = work.substr(FolderLength(work, 1));
    const std::string first = LoadMessage(IDS_NAME_ERROR);
    const std::string unit = LoadMessage(kBytesPerLetter == 1 ? IDS_IN_BYTES : IDS_IN_LETTERS);
    // The limit told to the user is already less the four letters of ".WAV", because the name they
    // see and shorten has no such ending yet.
    if (Letters(name) + kWav > kLongestName) {
        // The temporary strings among the inserts live until the end of this statement, and
        // LoadMessage copies them into its result, so the views never outlast them.
        return LoadMessage(IDS_NAME_TOO_LONG, {first, Shown(name), std::to_string(kLongestName - kWav), unit});
    }
    // The video's path and its WAV's (the same without its extension, and
    // ".WAV") each as the disks count them, and as bytes in their buffers.
    if (std::max(Letters(path), Letters(work) + kWav) > kLongestPath ||
        std::max(path.size(), work.size() + kWav) >= kPathCapacity) {
        // Either path may be the longer: "a/film.mpeg" has 11 letters against 10 for its WAV,
        // "a/film.ts" only 9. The byte count must stay below kPathCapacity, which leaves a byte
        // for the terminator.
        return LoadMessage(IDS_PATH_TOO_LONG, {first, Shown(path), std::to_string(kLongestPath), unit});
    }
    if (Letters(path) > kLongestEngineSource) {
        return LoadMessage(IDS_ENGINE_PATH_TOO_LONG, {first, Shown(path), std::to_string(Letters(path)),
                                                      std::to_string(kLongestEngineSource)});
    }
    return {};
}

std::string Shown(std::string_view path) {
    // A box shows about 100 characters a line: a path of thousands would make
    // it taller than the screen. Its start and its end (the name) say which.
    constexpr std::size_t kLongest = 250, kHead = 80, kTail = 160;
    // A path of 3000 bytes keeps bytes 0 to 79 and those from 2840 on. The shortest path that is
    // cut, 251 bytes, still loses 11 between the two parts, so they do not overlap.
    if (path.size() <= kLongest) return std::string(path);
    // Cut between letters, never inside one (UTF-8's continuation bytes are 10xxxxxx).
    const auto letterStart = [&](std::size_t at) {
        while (at > 0 && at < path.size() && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    const std::size_t head = letterStart(kHead), tail = letterStart(path.size() - kTail);
    return std::string(path.substr(0, head)) + "..." + std::string(path.substr(tail));
}

std::string ReservedNameMessage(std::string_view outputPath) {
    const std::string_view name = NameOf(outputPath);
    return LoadMessage(IDS_RESERVED_NAME, {outputPath, name.substr(0, DeviceStem(name))});
}

std::string NotAFileMessage(const SourceFile& source) { return LoadMessage(IDS_NOT_A_FILE, {source.Path()}); }

std::string CutShortMessage(const SourceFile& source) { return LoadMessage(IDS_CUT_SHORT, {source.Path()}); }

std::string ReplaceQuestion(const OutputFile& output) {
    return LoadMessage(output.Kind() == OutputKind::Link ? IDS_REPLACE_LINK : IDS_REPLACE, {NameOf(output.Path())});
}

std::string CannotReplaceMessage(const OutputFile& output) {
    // Every kind but Folder gets the second text, so ask only once the kind is known to be one
    // that cannot be replaced.
    return LoadMessage(output.Kind() == OutputKind::Folder ? IDS_FOLDER_IN_THE_WAY : IDS_OTHER_IN_THE_WAY,
                       {NameOf(output.Path())});
}

std::string ReadOnlyMessage(const OutputFile& output) {
    return LoadMessage(IDS_READ_ONLY, {NameOf(output.Path()),
                                       LoadMessage(kWindows ? IDS_ALLOW_CHANGES_WINDOWS : IDS_ALLOW_CHANGES_LINUX)});
}

std::string CreateFailedMessage(const OutputFile& output, FileError error) {
    MessageId cause, remedy;
    // Each case must set both the cause and the remedy, as neither has a starting value; the
    // default covers the errors without a case.
    switch (error) {
        case FileError::NoPermission:
            cause = IDS_NO_PERMISSION_TO_WRITE;
            remedy = kWindows ? IDS_ALLOW_WRITING_WINDOWS : IDS_ALLOW_WRITING_LINUX;
            break;
        case FileError::ReadOnlyDisk: cause = IDS_READ_ONLY_DISK, remedy = IDS_WRITABLE_DISK; break;
        case FileError::DiskFull: cause = IDS_NO_SPACE_LEFT, remedy = IDS_MAKE_ROOM; break;
        case FileError::Missing: cause = IDS_FOLDER_GONE, remedy = IDS_CHOOSE_AGAIN; break;
        default: cause = IDS_CANNOT_CREATE, remedy = IDS_ANOTHER_FOLDER; break;
    }
    const std::string_view folder = FolderOf(output.Path());
    // An output path without a folder part is shown as ".", the current folder.
    return LoadMessage(IDS_CREATE_FAILED, {LoadMessage(IDS_CONVERT_ERROR), folder.empty() ? "." : Shown(folder),
                                           LoadMessage(cause), LoadMessage(remedy)});
}

std::string OutcomeMessage(const OutputFile& output, OutputOutcome outcome, FileError error, std::string_view source,
                           FoundTracks found) {
    const std::string path = Shown(output.Path());
    switch (outcome) {
        case OutputOutcome::Saved:
        case OutputOutcome::Cancelled: return LoadMessage(IDS_CONVERT_ERROR);
        case OutputOutcome::NoSound: {
            // Unknown, the default when the caller has no finding to pass, ends at the general
            // error.
            const MessageId why = found == FoundTracks::None      ? IDS_UNREADABLE
                                  : found == FoundTracks::NoSound ? IDS_NO_SOUND_TRACK
                                  : found == FoundTracks::Sound   ? IDS_SOUND_UNREADABLE
                                  : found == FoundTracks::IndexBroken ? IDS_INDEX_BROKEN
                                                                  : IDS_CONVERT_ERROR;
            return LoadMessage(why, {LoadMessage(IDS_CONVERT_ERROR), Shown(NameOf(source))});
        }
        case OutputOutcome::DiskFull: return LoadMessage(IDS_DISK_FULL, {path});
        case OutputOutcome::WriteFailed: return LoadMessage(IDS_WRITE_FAILED, {path});
        case OutputOutcome::TooLong: return LoadMessage(IDS_TOO_LONG);
        case OutputOutcome::TooLargeForDisk: return LoadMessage(IDS_TOO_LARGE_FOR_DISK, {path, output.FileSystem()});
        case OutputOutcome::Changed: return LoadMessage(IDS_CHANGED, {path});
        case OutputOutcome::ReplaceFailed: {
            // The read-only state explains the failure only when permission was refused; any other
            // error gives the general cause even for a read-only target.
            const MessageId cause = error != FileError::NoPermission ? IDS_CANNOT_BE_REPLACED
                                    : output.TargetIsReadOnly()  ? IDS_IS_READ_ONLY
                                                                 : IDS_NO_PERMISSION_TO_REPLACE;
            return LoadMessage(IDS_REPLACE_FAILED, {path, LoadMessage(cause)});
        }
        case OutputOutcome::InUse: return InUseQuestion(output);
    }
    // Reached only by a value without a case above, so that a text is returned even then.
    return LoadMessage(IDS_CONVERT_ERROR);
}

std::string InUseQuestion(const OutputFile& output) {
    return LoadMessage(output.NewFileInUse() ? IDS_NEW_IN_USE : IDS_OLDER_IN_USE, {output.Path()});
}

std::string ShortQuestion(const OutputFile& output, std::int64_t declaredMs) {
    // The written length comes first, the declared one second: 9920 and 200000 ms are passed as
    // "9.92 seconds" and "3 min 20 s".
    return LoadMessage(IDS_SHORT, {Length(output.WrittenMilliseconds()), Length(declaredMs), output.Path()});
}

std::string FailedVideosMessage(const std::vector<FailedVideo>& failed, std::size_t videos) {
    // A box taller than the screen would hide its button: the first few, and how many more.
    constexpr std::size_t kListed = 4;
    std::string list;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        // With six failures four are listed and the closing line says 2; with exactly four the
        // loop ends before this line is added.
        if (i == kListed) {
            list += "\n\n" + LoadMessage(IDS_MORE_FAILED, {std::to_string(failed.size() - kListed)});
            break;
        }
        const FailedVideo& video = failed[i];
        const std::string_view message = video.message;
        // A message without a blank line is taken whole, as find then returns npos.
        std::string_view why = message.substr(0, message.find("\n\n"));
        for (const MessageId first : {IDS_CONVERT_ERROR, IDS_NAME_ERROR, IDS_FAILED_INSTANCE, IDS_FAILED_PLAYER,
                                      IDS_FAILED_PATH, IDS_FAILED_WORKER}) {
            // A first line is dropped only when it is the whole paragraph and something follows
            // it: "First\n\nReason\n\nRemedy" leaves "Reason", while "First" alone is kept as the
            // only reason there is.
            if (why == LoadMessage(first) && why.size() + 2 < message.size()) {
                why = message.substr(why.size() + 2);
                why = why.substr(0, why.find("\n\n"));
            }
        }
        if (!list.empty()) list += "\n\n";
        // Each video is named once: by its path where another of the list has
        // its name, by nothing more where the reason names it already.
        const std::string name(NameOf(video.path));
        // Compares addresses, not paths, so a video that failed twice counts as sharing its name.
        // The whole list is searched, including the videos past the fourth that are only counted.
        const bool shared = std::any_of(failed.begin(), failed.end(), [&](const FailedVideo& other) {
            return &other != &video && NameOf(other.path) == name;
        });
        if (shared) list += LoadMessage(IDS_FAILED_VIDEO, {Shown(video.path), why});
        else if (why.find("\"" + Shown(name) + "\"") != std::string_view::npos) list += why;
        else list += LoadMessage(IDS_FAILED_VIDEO, {Shown(name), why});
    }
    return LoadMessage(IDS_SOME_FAILED, {std::to_string(failed.size()), std::to_string(videos), list});
}
