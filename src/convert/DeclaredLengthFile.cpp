// The declared length of a file on disk, read through the platform's file calls.
#include "DeclaredLengthFile.h"

#include "SourceFile.h"

namespace {

// Serves reads from an open handle that it borrows and never closes. The size is taken once, at
// construction, so a file that grows meanwhile is still read only up to that size.
class FileSource final : public ByteSource {
public:
    explicit FileSource(HANDLE file) : file_(file) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file_, &size) && size.QuadPart > 0) size_ = static_cast<std::uint64_t>(size.QuadPart);
    }
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* into, std::size_t count) const override {
        // Subtracting after the first test cannot wrap, as offset + count could: with size 100 and
        // offset 90, a count of 11 is refused.
        if (offset > size_ || count > size_ - offset) return false;
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        // This moves the handle's own file position, which is not put back afterwards.
        if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) return false;
        char* to = static_cast<char*>(into);
        while (count > 0) {
            const DWORD chunk = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
            DWORD read = 0;
            // A short read goes round again for the rest; zero bytes means the end came early.
            if (!ReadFile(file_, to, chunk, &read, nullptr) || read == 0) return false;
            to += read;
            count -= read;
        }
        return true;
    }

private:
    HANDLE file_;
    std::uint64_t size_ = 0;
};

}  // namespace

DeclaredLength ReadDeclaredLength(HANDLE file) {
    return file == INVALID_HANDLE_VALUE ? DeclaredLength{} : ReadDeclaredLength(FileSource(file));
}

DeclaredLength ReadDeclaredLength(const char* path) {
    HANDLE file = OpenExisting(path, GENERIC_READ, 0);
    if (file == INVALID_HANDLE_VALUE) return {};
    const DeclaredLength declared = ReadDeclaredLength(file);
    CloseHandle(file);
    return declared;
}

DeclaredLength StillStated(DeclaredLength declared, HANDLE file) {
    LARGE_INTEGER size{};
    // A file of 1000 bytes when read and 1200 now turns Exact into Estimate; an unchanged or
    // smaller one keeps its authority.
    if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size) &&
        static_cast<std::uint64_t>(size.QuadPart) > declared.fileBytes && declared.authority == LengthAuthority::Exact) {
        declared.authority = LengthAuthority::Estimate;
    }
    return declared;
}
