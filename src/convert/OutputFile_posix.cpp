// The output file's life on POSIX, through descriptors: the output folder is
// opened once, and the private folder, the engine's file, the rename and every
// removal go through it (mkdirat, openat, renameat2, unlinkat), so that a
// folder renamed or swapped meanwhile never leads elsewhere.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "Leftovers.h"
#include "NativeFolders.h"
#include "OutputFile.h"
#include "PathParts.h"

struct OutputFile::Native {
    Descriptor folder;      // the output folder (path-only where it cannot be read)
    std::string name;       // the output's name in it
    Descriptor privateFolder;
    std::string privateName;
    bool own = false;       // the private folder is the one made, and this user's
    Descriptor written;     // the file the engine writes, read and flushed here
    bool markMade = false;
};

namespace {

// What a user is told of an errno.
FileError ErrorOf(int error) {
    switch (error) {
        case 0: return FileError::None;
        case EACCES:
        case EPERM:
        case EISDIR: return FileError::NoPermission;
        case EROFS: return FileError::ReadOnlyDisk;
        case ENOSPC:
        case EDQUOT: return FileError::DiskFull;
        case ENOENT:
        case ENOTDIR: return FileError::Missing;
        case EEXIST: return FileError::Exists;
        case ENAMETOOLONG: return FileError::NameTooLong;
        default: return FileError::Other;
    }
}

FileIdentity IdentityOf(const struct stat& about) {
    return FileIdentity{static_cast<std::uint64_t>(about.st_dev), static_cast<std::uint64_t>(about.st_ino),
                        static_cast<std::int64_t>(about.st_mtim.tv_sec) * 1000000000 + about.st_mtim.tv_nsec};
}

OutputKind KindOf(const struct stat& about) {
    if (S_ISLNK(about.st_mode)) return OutputKind::Link;
    if (S_ISDIR(about.st_mode)) return OutputKind::Folder;
    if (S_ISREG(about.st_mode)) return OutputKind::File;
    return OutputKind::Other;
}

bool CannotBeWritten(const struct stat& about) { return !(about.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)); }

// What stands at `name` in the folder, not following a link.
OutputKind LookAtEntry(int folder, const char* name, FileIdentity* identity) {
    struct stat about {};
    if (fstatat(folder, name, &about, AT_SYMLINK_NOFOLLOW) != 0) return OutputKind::None;
    if (identity) *identity = IdentityOf(about);
    return KindOf(about);
}

// The file system's name: Windows' where Windows has the file system, Linux's otherwise.
std::string FileSystemOf(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return {};
    static const struct {
        unsigned long magic;
        const char* name;
    } kKnown[] = {
        {0x4d44, "FAT"},         {0x2011BAB0, "exFAT"}, {0x5346544e, "NTFS"},    {0x5346414f, "NTFS"},
        {0xEF53, "ext4"},        {0x01021994, "tmpfs"}, {0x58465342, "xfs"},     {0x9123683E, "btrfs"},
        {0x65735546, "fuse"},    {0x6969, "nfs"},       {0xFF534D42, "cifs"},    {0xFE534D42, "smb2"},
        {0x794c7630, "overlay"},
    };
    for (const auto& known : kKnown) {
        if (static_cast<unsigned long>(fs.f_type) == known.magic) return known.name;
    }
    return {};
}

// Writes all of `text`; the errno of a failure, ENOSPC for a short write.
int WriteAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A rename is made durable by flushing the folder that holds the new name.
void FlushFolder(int folder) {
    Descriptor readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid()) fsync(readable.get());
}

// Gives `file` what the file `replaced` had that a new file lacks: its group
// (where the process may give it), its permission bits and its extended
// attributes, the access control lists among them, each where the file system
// keeps it. The group first: a change of group clears the set-group-id bit,
// which the mode then gives back; the attributes last, so that the access
// lists and the mode agree.
void TakeOver(int file, int folder, const char* replaced) {
    struct stat old {};
    if (fstatat(folder, replaced, &old, AT_SYMLINK_NOFOLLOW) != 0) return;
    [[maybe_unused]] const int grouped = fchown(file, static_cast<uid_t>(-1), old.st_gid);
    [[maybe_unused]] const int moded = fchmod(file, old.st_mode & 07777);
    Descriptor from(openat(folder, replaced, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.valid()) return;
    ssize_t length = flistxattr(from.get(), nullptr, 0);
    std::string names(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    length = names.empty() ? 0 : flistxattr(from.get(), names.data(), names.size());
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        const ssize_t size = fgetxattr(from.get(), name, nullptr, 0);
        if (size < 0) continue;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fgetxattr(from.get(), name, value.data(), value.size());
        if (got >= 0) fsetxattr(file, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

// Renames `from` in one folder to `to` in another, never onto a name that is
// taken. File systems without the no-replace rename get a hard link, which
// never replaces either; those without hard links too (FAT and exFAT through
// FUSE, most network and virtual machine shares) get a check that the name is
// free, then a plain rename: a file that another program puts there in the
// microseconds between the two is replaced, and such a file system offers no
// way to close that.
int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (linkat(fromFolder, from, toFolder, to, 0) == 0) {
        unlinkat(fromFolder, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return errno;
    struct stat about {};
    if (fstatat(toFolder, to, &about, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

}  // namespace

OutputFile::OutputFile() : native_(std::make_unique<Native>()) {}
OutputFile::~OutputFile() { Close(); }

OutputKind LookAt(const char* path, FileIdentity* identity, bool* readOnly) {
    struct stat about {};
    if (readOnly) *readOnly = false;
    if (lstat(path, &about) != 0) return OutputKind::None;
    if (identity) *identity = IdentityOf(about);
    if (readOnly) *readOnly = CannotBeWritten(about);
    return KindOf(about);
}

bool OutputFile::IsSameFileAs(const char* path) const {
    struct stat a {}, b {};
    if (stat(path, &a) == 0 && stat(path_.c_str(), &b) == 0 && IdentityOf(a).SameFile(IdentityOf(b))) return true;
    // A file system that ignores letter case (FAT and exFAT sticks, most shares)
    // may give "clip.wav" and "clip.WAV" different identities, FUSE numbering
    // each name it is asked about: only a listing that shows both tells two
    // files apart. (Both names are in one folder: they differ in case only.)
    const std::string_view mine = path_, other = path;
    if (mine == other || !SameIgnoringCase(mine, other)) return false;
    const std::string folder(mine.substr(0, FolderLength(mine)));
    DIR* list = opendir(folder.empty() ? "." : folder.c_str());
    if (!list) return true;
    bool seenMine = false, seenOther = false;
    while (const dirent* entry = readdir(list)) {
        seenMine = seenMine || entry->d_name == NameOf(mine);
        seenOther = seenOther || entry->d_name == NameOf(other);
    }
    closedir(list);
    return !(seenMine && seenOther);
}

FileError OutputFile::MakeTemporary() {
    Native& n = *native_;
    const std::string folder = path_.substr(0, FolderLength(path_));
    n.folder.Reset(open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!n.folder.valid()) return ErrorOf(errno);
    n.name = path_.substr(folder.size());
    RemoveLeftovers(n.folder.get());
    // Only its owner may enter the private folder; its name is new.
    std::random_device random;
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%08x", kPrivatePrefix, static_cast<unsigned>(random()));
        n.privateName = name;
        error = mkdirat(n.folder.get(), name, 0700) == 0 ? 0 : errno;
    }
    if (error) {
        n.privateName.clear();
        return ErrorOf(error);
    }
    // Opened without following a link, and only if it is the user's own:
    // another user who put a folder of theirs at this name between the two
    // calls could change what is inside. Whatever stands there now, gone, a
    // link or another's folder, someone else writes in this folder: the user
    // is told that it is not theirs to write in, not that it is gone.
    n.privateFolder.Reset(openat(n.folder.get(), n.privateName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!n.privateFolder.valid()) {
        const int failed = errno;
        return failed == ENOENT || failed == ENOTDIR || failed == ELOOP ? FileError::NoPermission : ErrorOf(failed);
    }
    if (!IsOwnFolder(n.privateFolder.get())) return FileError::NoPermission;
    n.own = true;
    // The mark proves to a later run that the folder is ours, and tells it
    // whether this run still lives.
    Descriptor mark(openat(n.privateFolder.get(), kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!mark.valid()) return ErrorOf(errno);
    n.markMade = true;
    const std::string text = RunMark();
    if (const int failed = WriteAll(mark.get(), text.data(), text.size())) return ErrorOf(failed);
    return MakeWritten();
}

FileError OutputFile::MakeWritten() {
    Native& n = *native_;
    n.written.Reset(openat(n.privateFolder.get(), kTemporaryName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!n.written.valid()) return ErrorOf(errno);
    struct stat about {};
    if (fstat(n.written.get(), &about) != 0) return ErrorOf(errno);
    temporaryIdentity_ = IdentityOf(about);
    // The engine takes a path: one through the private folder's descriptor
    // leads to this folder whatever is renamed meanwhile. Without /proc, the
    // folder's path serves.
    const std::string through = "/proc/self/fd/" + std::to_string(n.privateFolder.get());
    const std::string folder = path_.substr(0, FolderLength(path_));
    temporary_ = (access(through.c_str(), F_OK) == 0 ? through : folder + n.privateName) + "/" + kTemporaryName;
    fileSystem_ = FileSystemOf(n.written.get());
    return FileError::None;
}

bool OutputFile::SizeNow(std::uint64_t* size) const {
    struct stat about {};
    if (!native_->written.valid() || fstat(native_->written.get(), &about) != 0) return false;
    *size = static_cast<std::uint64_t>(about.st_size);
    return true;
}

bool OutputFile::HasRoom() const {
    // What a look at the disk writes to learn whether the engine could still
    // write there: a block. Free-space figures cannot tell: the blocks kept back
    // for the administrator, and those that ext4 keeps from everyone, are
    // counted free or not whoever asks; a write by this process, which is the
    // engine's, gets exactly the room the engine gets.
    const int folder = native_->privateFolder.get();
    Descriptor probe(openat(folder, kProbeName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    int error = probe.valid() ? 0 : errno;
    if (probe.valid()) {
        static const char kBlock[4096] = {};
        // Flushed too: some file systems (FUSE, shares) take a write and find out at the flush.
        error = WriteAll(probe.get(), kBlock, sizeof kBlock);
        if (!error && fsync(probe.get()) != 0) error = errno;
        probe.Reset();
        unlinkat(folder, kProbeName, 0);
    }
    if (error == 0) return true;
    if (error == ENOSPC || error == EDQUOT) return false;
    // Some file systems name a full disk otherwise (FUSE FAT: "operation not
    // permitted"): their count of free space decides. Any other trouble here
    // is not the engine's.
    struct statvfs disk {};
    return !(fstatvfs(folder, &disk) == 0 && static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < 4096);
}

WavFileInfo OutputFile::ReadWritten() const {
    const int fd = native_->written.get();
    struct stat about {};
    if (fd < 0 || fstat(fd, &about) != 0) return WavFileInfo{};
    return ReadWav(static_cast<std::uint64_t>(about.st_size), [fd](std::uint64_t offset, void* buffer, std::uint32_t bytes) {
        return pread(fd, buffer, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
    });
}

OutputOutcome OutputFile::Flush(FileError* error) {
    FileIdentity now;
    if (LookAtEntry(native_->privateFolder.get(), kTemporaryName, &now) != OutputKind::File ||
        !now.SameFile(temporaryIdentity_)) {
        return OutputOutcome::WriteFailed;
    }
    if (fsync(native_->written.get()) == 0) return OutputOutcome::Saved;
    *error = ErrorOf(errno);
    return *error == FileError::DiskFull ? OutputOutcome::DiskFull : OutputOutcome::WriteFailed;
}

OutputOutcome OutputFile::Rename(FileError* error) {
    Native& n = *native_;
    *error = FileError::None;
    newFileInUse_ = false;
    // The output name must still hold what the user agreed to replace, or
    // nothing if nothing stood there: another program may have used it meanwhile.
    FileIdentity now;
    if (LookAtEntry(n.folder.get(), n.name.c_str(), &now) != kind_ || now != identity_) return OutputOutcome::Changed;
    // A file replaced keeps what it had in the new one; a link is replaced by
    // the file itself, never followed.
    if (kind_ == OutputKind::File) TakeOver(n.written.get(), n.folder.get(), n.name.c_str());
    const int failed = kind_ == OutputKind::None
                           ? RenameNoReplace(n.privateFolder.get(), kTemporaryName, n.folder.get(), n.name.c_str())
                           : renameat(n.privateFolder.get(), kTemporaryName, n.folder.get(), n.name.c_str()) == 0 ? 0
                                                                                                                  : errno;
    // A rename that happened is a save, whatever was said after it.
    FileIdentity there;
    if (failed && !(LookAtEntry(n.folder.get(), n.name.c_str(), &there) == OutputKind::File &&
                    there.SameFile(temporaryIdentity_))) {
        *error = ErrorOf(failed);
        return failed == EEXIST ? OutputOutcome::Changed : OutputOutcome::ReplaceFailed;
    }
    // The rename stands, whatever the flush says: a folder that can be written
    // but not read (a drop box) cannot even be opened to flush.
    FlushFolder(n.folder.get());
    n.written.Reset();
    Discard();
    return OutputOutcome::Saved;
}

void OutputFile::Discard() {
    Native& n = *native_;
    // Nothing is removed from a folder at the private name that is not the
    // one made (another user's, put there between its making and its opening).
    if (n.own) {
        // A file a FUSE file system is told to remove while it is open only
        // goes once closed (till then it stands in the folder, renamed
        // .fuse_hidden...): the descriptor goes first.
        n.written.Reset();
        // Only what this run made: its file (unless it took the output name),
        // the look at the disk, the mark.
        FileIdentity there;
        if (LookAtEntry(n.privateFolder.get(), kTemporaryName, &there) == OutputKind::File &&
            there.SameFile(temporaryIdentity_)) {
            unlinkat(n.privateFolder.get(), kTemporaryName, 0);
        }
        unlinkat(n.privateFolder.get(), kProbeName, 0);
        if (n.markMade) unlinkat(n.privateFolder.get(), kMarkName, 0);
        // The folder itself goes by its name, only while that is still the
        // folder made; and only an empty folder can be removed so.
        struct stat made {}, named {};
        if (fstat(n.privateFolder.get(), &made) == 0 &&
            fstatat(n.folder.get(), n.privateName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOf(made) == IdentityOf(named)) {
            unlinkat(n.folder.get(), n.privateName.c_str(), AT_REMOVEDIR);
        }
    }
    temporary_.clear();
    Close();
}

bool OutputFile::TargetIsReadOnly() const {
    struct stat about {};
    return native_->folder.valid() &&
           fstatat(native_->folder.get(), native_->name.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0 &&
           CannotBeWritten(about);
}

void OutputFile::Close() {
    Native& n = *native_;
    n.written.Reset();
    n.privateFolder.Reset();
    n.privateName.clear();
    n.own = false;
    n.markMade = false;
    n.folder.Reset();
}
