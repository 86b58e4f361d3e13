/*
 * Keeps zero-terminated text in a buffer whose mode decides what happens when room runs out: mode
 * 0 takes a larger block, the others keep their capacity and cut the text. Blocks allocated here
 * carry two guard bytes just past capacity, which Release tests before freeing. A growable buffer
 * starts with capacity 0 and no block, so capacity is tested before storage is written.
 */
#include "GuardedText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32.h"

void CopyBounded(std::uint32_t room, char* destination, const char* source) {
    if (room == 0) return;
    std::uint32_t i = 0;
    // Stops one short of room to leave a terminator: room 4 and "abcdef" give "abc" and a zero.
    for (; i + 1 < room && source[i] != '\0'; ++i) destination[i] = source[i];
    std::memset(destination + i, 0, room - i);
}

GuardedText::GuardedText(std::uint32_t capacity_)
    : capacity(capacity_), mode(static_cast<std::int32_t>(GuardedMode::Fixed)), status(0), storage(nullptr) {
    AllocateBlock(capacity_);
}

GuardedText::GuardedText(GuardedMode)
    : capacity(0), mode(static_cast<std::int32_t>(GuardedMode::Growable)), status(0), storage(nullptr) {}

// No guards are written, as the block has only capacity bytes; Release leaves it to the caller.
GuardedText::GuardedText(char* block, std::uint32_t capacity_)
    : capacity(capacity_), mode(static_cast<std::int32_t>(GuardedMode::Borrowed)), status(0), storage(block) {}

void GuardedText::AllocateBlock(std::uint32_t newCapacity) {
    // The two extra bytes hold the guards, and the zero fill makes the new text empty.
    storage = static_cast<char*>(std::calloc(static_cast<std::size_t>(newCapacity) + 2, 1));
    capacity = newCapacity;
    storage[newCapacity] = kGuardFirst;
    storage[newCapacity + 1] = kGuardSecond;
}

GuardedText& GuardedText::Assign(const char* text) {
    status = 0;
    if (mode != 0) {
        if (!text) {
            if (capacity != 0) storage[0] = '\0';
        } else if (capacity != 0) {
            CopyBounded(capacity, storage, text);
        }
        return *this;
    }
    std::size_t length = text ? std::strlen(text) : 0;
    // A block that is large enough is kept, so capacity can exceed what the text needs.
    if (capacity != 0 && length + 1 <= capacity) {
        if (!text) {
            storage[0] = '\0';
        } else {
            CopyBounded(capacity, storage, text);
        }
        return *this;
    }
    if (capacity != 0) std::free(storage);  // replaced without a guard test
    // A null text arriving here gets capacity 1, an empty string.
    AllocateBlock(static_cast<std::uint32_t>(length + 1));
    if (text) std::memcpy(storage, text, length + 1);
    return *this;
}

GuardedText& GuardedText::Assign(const GuardedText& other) {
    if (&other == this) return *this;
    // A source without a block passes null, which empties this text.
    return Assign(other.storage);
}

void GuardedText::Append(const char* text) {
    status = 0;
    if (!text || text[0] == '\0') return;
    AppendText(text);
}

void GuardedText::Append(const GuardedText& other) {
    status = 0;
    if (other.capacity == 0 || !other.storage || other.storage[0] == '\0') return;
    AppendText(other.storage);
}

void GuardedText::AppendText(const char* added) {
    std::size_t d = storage ? std::strlen(storage) : 0;
    std::size_t s = std::strlen(added);
    if (mode != 0) {
        if (capacity == 0) return;
        std::size_t room = capacity - 1;
        if (d + s <= room) {
            CopyBounded(static_cast<std::uint32_t>(capacity - d), storage + d, added);
            return;
        }
        // Too long: the front of the joined text goes, first from the old text.
        std::size_t drop = d + s - room;
        // With room 4, "abc" plus "de" drops 1 and gives "bcde".
        if (drop < d) {
            std::memmove(storage, storage + drop, d - drop);
            std::memcpy(storage + (d - drop), added, s);
        } else {
            // The old text goes entirely, then the front of the new: with room 4, "ab" plus
            // "cdefg" drops 3 and leaves "defg".
            std::memcpy(storage, added + (drop - d), s - (drop - d));
        }
        storage[room] = '\0';
        return;
    }
    // Growable: always a new block that fits exactly.
    char* block = static_cast<char*>(std::calloc(d + s + 3, 1));
    if (d) std::memcpy(block, storage, d);
    if (capacity != 0) std::free(storage);
    // Counts the terminator but not the guards: "ab" plus "cde" gives 6, with guards at 6 and 7.
    capacity = static_cast<std::uint32_t>(d + s + 1);
    storage = block;
    std::memcpy(storage + d, added, s + 1);
    storage[capacity] = kGuardFirst;
    storage[capacity + 1] = kGuardSecond;
}

void GuardedText::Release() {
    if (mode > 0) return;
    if (capacity != 0) {
        // One intact guard is enough for the block to be freed.
        if (storage[capacity] == kGuardFirst || storage[capacity + 1] == kGuardSecond) {
            std::free(storage);
        } else {
            ReportGuardDamage(capacity);  // the damaged block is abandoned, not freed
        }
        storage = nullptr;
        capacity = 0;
    }
    // Reached with a block only when a fixed buffer was made with capacity 0: it holds just the
    // guards.
    if (storage) {
        std::free(storage);
        storage = nullptr;
        capacity = 0;
    }
}

void ReportGuardDamage(std::uint32_t capacity) {
    // snprintf stays within these 200 bytes, so releasing the message does not report damage in
    // turn.
    GuardedText message(200);
    std::snprintf(message.storage, message.capacity,
                  "ERROR -->  Exit Program\n\r\n\r%s\n\r\n\r%s\n\r\n\r%d   %d           Hex:  %X   %X\n\r",
                  "STRING DESTRUCTOR NOT QZ", "", static_cast<int>(capacity), 0, capacity, 0u);
    MessageBoxA(nullptr, message.storage, "ERROR", MB_OK);
    PostQuitMessage(1);
}
