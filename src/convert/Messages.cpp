#include "Messages.h"

#include <algorithm>
#include <cstdio>

#include "PathParts.h"

namespace {

const char* const kMessages[] = {
#define MESSAGE(id, text) text,
#include "messages.inc"
#undef MESSAGE
};

// A length as a person reads it: "9.92 seconds", "12.5 seconds", "3 min 20 s", "1 h 05 min 12 s".
std::string Length(std::int64_t ms) {
    char text[40];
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

std::string_view FolderOf(const char* path) { return std::string_view(path).substr(0, FolderLength(path)); }

}  // namespace

std::string LoadMessage(MessageId id, std::initializer_list<std::string_view> inserts) {
    const char* text = kMessages[id];
    std::string out;
    for (const char* at = text; *at; ++at) {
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

std::string TooLongMessage(std::string_view path) {
    constexpr std::size_t kLongestPath = 299, kLongestFolder = 199, kLongestName = 99;
    // Taken apart as SplitPath does: its first character is never a separator.
    std::string_view work = path.substr(0, std::min(path.size(), ExtensionDot(path, 1)));
    const std::string_view folder = work.substr(0, FolderLength(work, 1));
    const std::string_view name = work.substr(folder.size());
    const std::string name0 = LoadMessage(IDS_NAME_ERROR), inBytes = LoadMessage(IDS_IN_BYTES);
    if (name.size() > kLongestName) {
        return LoadMessage(IDS_NAME_TOO_LONG, {name0, name, std::to_string(kLongestName), inBytes});
    }
    if (folder.size() > kLongestFolder) {
        return LoadMessage(IDS_FOLDER_TOO_LONG, {name0, folder, std::to_string(kLongestFolder), inBytes});
    }
    return LoadMessage(IDS_PATH_TOO_LONG, {name0, path, std::to_string(kLongestPath), inBytes});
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
    return LoadMessage(output.Kind() == OutputKind::Folder ? IDS_FOLDER_IN_THE_WAY : IDS_OTHER_IN_THE_WAY,
                       {NameOf(output.Path())});
}

std::string CreateFailedMessage(const OutputFile& output, FileError error) {
    MessageId cause;
    switch (error) {
        case FileError::NoPermission: cause = IDS_NO_PERMISSION_TO_WRITE; break;
        case FileError::ReadOnlyDisk: cause = IDS_READ_ONLY_DISK; break;
        case FileError::DiskFull: cause = IDS_NO_SPACE_LEFT; break;
        case FileError::Missing: cause = IDS_FOLDER_GONE; break;
        default: cause = IDS_CANNOT_CREATE; break;
    }
    const std::string_view folder = FolderOf(output.Path());
    return LoadMessage(IDS_CREATE_FAILED, {folder.empty() ? "." : folder, LoadMessage(cause)});
}

std::string OutcomeMessage(const OutputFile& output, OutputOutcome outcome, FileError error) {
    const std::string_view path = output.Path();
    switch (outcome) {
        case OutputOutcome::Saved:
        case OutputOutcome::Cancelled:
        case OutputOutcome::NoSound: return LoadMessage(IDS_CONVERT_ERROR);
        case OutputOutcome::DiskFull: return LoadMessage(IDS_DISK_FULL, {path});
        case OutputOutcome::WriteFailed: return LoadMessage(IDS_WRITE_FAILED, {path});
        case OutputOutcome::TooLong: return LoadMessage(IDS_TOO_LONG);
        case OutputOutcome::TooLargeForDisk: return LoadMessage(IDS_TOO_LARGE_FOR_DISK, {path, output.FileSystem()});
        case OutputOutcome::Changed: return LoadMessage(IDS_CHANGED, {path});
        case OutputOutcome::ReplaceFailed: {
            const MessageId cause = error != FileError::NoPermission ? IDS_CANNOT_BE_REPLACED
                                    : output.TargetIsReadOnly()  ? IDS_IS_READ_ONLY
                                                                 : IDS_NO_PERMISSION_TO_REPLACE;
            return LoadMessage(IDS_REPLACE_FAILED, {path, LoadMessage(cause)});
        }
        case OutputOutcome::InUse: return InUseQuestion(output);
    }
    return LoadMessage(IDS_CONVERT_ERROR);
}

std::string InUseQuestion(const OutputFile& output) {
    return LoadMessage(output.NewFileInUse() ? IDS_NEW_IN_USE : IDS_OLDER_IN_USE, {output.Path()});
}

std::string ShortQuestion(const OutputFile& output, std::int64_t declaredMs) {
    return LoadMessage(IDS_SHORT, {Length(output.WrittenMilliseconds()), Length(declaredMs), output.Path()});
}
