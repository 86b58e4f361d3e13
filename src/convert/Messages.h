// The user's message texts (the table in messages.inc), and the messages the
// conversion composes of them from what it found.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "OutputFile.h"
#include "SourceFile.h"

enum MessageId : int {
#define MESSAGE(id, text) id,
#include "messages.inc"
#undef MESSAGE
};

// The text of `id`, with %1, %2, ... replaced by `inserts` (an insert is not
// read for further %-marks: a path may hold any character).
std::string LoadMessage(MessageId id, std::initializer_list<std::string_view> inserts = {});

// Empty when every part of `path` fits what the platform's disks take (and,
// on Windows, what the engine opens); otherwise why not: the program's own
// first line, then which part is too long (the name without its extension,
// which takes ".WAV", or the whole path) and how long it may be.
std::string LengthProblem(std::string_view path);
// A path as a message shows it: whole, or its start and end around "..." when
// it is too long to show in a box.
std::string Shown(std::string_view path);
// For an output name that Windows keeps for a device.
std::string ReservedNameMessage(std::string_view outputPath);

// About the video: not a file, or not read to its end.
std::string NotAFileMessage(const SourceFile& source);
std::string CutShortMessage(const SourceFile& source);

// About the output name, before the conversion: what stands there.
std::string ReplaceQuestion(const OutputFile& output);       // kind File or Link
std::string CannotReplaceMessage(const OutputFile& output);  // kind Folder or Other
std::string ReadOnlyMessage(const OutputFile& output);       // a read-only file
// The private folder or its file could not be made, for `error`.
std::string CreateFailedMessage(const OutputFile& output, FileError error);
// What the engine found in a video: no track at all (it could not read it), no
// sound track, or one; or an MP4/MOV index that is damaged or cut off.
enum class FoundTracks { Unknown, None, NoSound, Sound, IndexBroken };
// About the finished WAV: an ending other than Saved, a file in the way (after
// InUse: Retry or Cancel), a WAV clearly shorter than the `declaredMs` its
// source declares (keep it?).
// A conversion that gave no sound says why from what the engine found in `source`.
std::string OutcomeMessage(const OutputFile& output, OutputOutcome outcome, FileError error,
                           std::string_view source = {}, FoundTracks found = FoundTracks::Unknown);
std::string InUseQuestion(const OutputFile& output);

// The one box after several videos: which could not be converted and why
// (each message's reason: what follows its first line where that is one of
// the program's first words alone, else its first paragraph).
struct FailedVideo {
    std::string path;
    std::string message;
};
std::string FailedVideosMessage(const std::vector<FailedVideo>& failed, std::size_t videos);
std::string ShortQuestion(const OutputFile& output, std::int64_t declaredMs);
