// A fixed-capacity text buffer with two guard bytes behind its storage. Texts
// that do not fit are cut: an assign keeps the front, an append the back. The
// guards are tested when the buffer is released.
#pragma once

#include <cstdint>

enum class GuardedMode : std::int32_t { Fixed = -1, Growable = 0, Borrowed = 1 };

class GuardedText {
public:
    // A fixed, owning buffer: `capacity` bytes for the text and its terminator.
    explicit GuardedText(std::uint32_t capacity);
    // A growable, owning buffer without a block.
    explicit GuardedText(GuardedMode growable);
    // A fixed buffer over a block that the caller owns and keeps.
    GuardedText(char* block, std::uint32_t capacity);
    ~GuardedText() { Release(); }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    GuardedText& Assign(const char* text);
    GuardedText& Assign(const GuardedText& other);
    void Append(const char* text);
    void Append(const GuardedText& other);
    void Release();

    std::uint32_t capacity;
    std::int32_t mode;
    std::int32_t status;
    char* storage;

private:
    void AppendText(const char* text);
    void AllocateBlock(std::uint32_t newCapacity);
};

// Copies at most room - 1 characters of source and fills the rest of room with zeros.
void CopyBounded(std::uint32_t room, char* destination, const char* source);

// The fatal report for a buffer whose guards were both found changed.
void ReportGuardDamage(std::uint32_t capacity);

constexpr char kGuardFirst = 'Q';
constexpr char kGuardSecond = 'Z';
