// The guarded text buffer: how texts are cut, what the block holds, the guard
// test at release and its fatal report.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "GuardedText.h"
#include "ui_driver.h"

namespace {

// A released buffer has null storage, which std::string can't take, so it reads as empty text
// here.
std::string Text(const GuardedText& b) { return b.storage ? b.storage : ""; }

// Every byte from the terminator through capacity - 1 is zero.
bool ZeroFilledAfterText(const GuardedText& b) {
    // Needs non-null storage with a terminator inside the block, since strlen sets the starting
    // index.
    for (std::uint32_t i = static_cast<std::uint32_t>(std::strlen(b.storage)); i < b.capacity; ++i) {
        if (b.storage[i] != '\0') return false;
    }
    return true;
}

// Capacity 10 leaves nine characters plus the terminator. Assign keeps the first nine, while
// Append keeps the last nine of the joined text: "abcdefg" + "vwxyz" is twelve long, so "abc"
// drops off the front and "defgvwxyz" remains.
TEST(GuardedText, FixedBufferCutsAsAssignAndAppendSay) {
    struct Case {
        const char* holds;
        // The last four operations ignore the row's text, which then only labels the trace.
        enum { Assign, Append, AppendEmptyBuffer, AppendReleased, AssignNull, AssignReleased } op;
        const char* text;
        const char* expected;
    } const cases[] = {
        {"", Case::Assign, "abcdefghijkl", "abcdefghi"},
        {"", Case::Append, "abcdefghijkl", "defghijkl"},
        {"abcdefg", Case::Append, "vw", "abcdefgvw"},
        {"abcdefg", Case::Append, "vwx", "bcdefgvwx"},
        {"abcdefg", Case::Append, "vwxyz", "defgvwxyz"},
        {"abc", Case::Append, "mnopqrstuvwx", "pqrstuvwx"},
        {"abcdefg", Case::AppendEmptyBuffer, "", "abcdefg"},
        {"abcdefg", Case::AppendReleased, "", "abcdefg"},
        {"abcdefg", Case::AssignNull, nullptr, ""},
        {"abcdefg", Case::AssignReleased, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.holds) + " / " + (c.text ? c.text : "(null)"));
        GuardedText b(10);
        b.Assign(c.holds);
        // A nonzero status beforehand lets the later check prove that every operation resets it,
        // even an append that adds nothing.
        b.status = 7;
        GuardedText other(10);
        switch (c.op) {
            case Case::Assign: b.Assign(c.text); break;
            case Case::Append: b.Append(c.text); break;
            case Case::AppendEmptyBuffer: b.Append(other); break;
            case Case::AppendReleased: other.Release(); b.Append(other); break;
            case Case::AssignNull: b.Assign(static_cast<const char*>(nullptr)); break;
            case Case::AssignReleased: other.Release(); b.Assign(other); break;
        }
        EXPECT_EQ(Text(b), c.expected);
        EXPECT_EQ(b.status, 0);
        EXPECT_EQ(b.capacity, 10u);
        // The guards sit at capacity and capacity + 1, outside the counted bytes, so a full text
        // must end at index 9 to leave them intact.
        EXPECT_EQ(b.storage[10], 'Q');
        EXPECT_EQ(b.storage[11], 'Z');
        // Testing op first keeps strlen away from the null texts. The limit is exact: 7 + 2 = 9
        // still fits and must be zero-filled, while 7 + 3 = 10 overflows.
        if (c.op == Case::Append && std::strlen(c.holds) + std::strlen(c.text) > 9) {
            EXPECT_EQ(std::strlen(b.storage), 9u);  // the terminator lands on the last byte
        } else if (c.op == Case::Assign || c.op == Case::Append) {
            EXPECT_TRUE(ZeroFilledAfterText(b));
        }
    }
}

TEST(GuardedText, AssignFromItselfTouchesNothingAndCapacityOneHoldsNothing) {
    GuardedText b(10);
    b.Assign("abcdefg");
    b.status = 5;
    // Unlike an assign from another source, self-assignment returns before the status reset, so 5
    // survives.
    b.Assign(b);
    EXPECT_EQ(Text(b), "abcdefg");
    EXPECT_EQ(b.status, 5);

    // The single byte is taken by the terminator, leaving no room for text.
    GuardedText tiny(1);
    tiny.Assign("abc");
    EXPECT_EQ(Text(tiny), "");
    tiny.Append("xyz");
    EXPECT_EQ(Text(tiny), "");
}

TEST(GuardedText, GrowableBufferFitsItsBlockToTheText) {
    GuardedText b(GuardedMode::Growable);
    b.Assign("abc");
    // Capacity counts the terminator: three characters need 4 bytes, and "abc.WAV" below needs 7 +
    // 1 = 8.
    EXPECT_EQ(b.capacity, 4u);
    EXPECT_EQ(b.storage[4], 'Q');
    EXPECT_EQ(b.storage[5], 'Z');
    b.Assign("ab");
    EXPECT_EQ(b.capacity, 4u);  // an assign never shrinks it
    char* before = b.storage;
    b.Append("c");
    EXPECT_EQ(b.capacity, 4u);
    EXPECT_NE(b.storage, before);  // a new block on every append
    b.Append(".WAV");
    EXPECT_EQ(Text(b), "abc.WAV");
    EXPECT_EQ(b.capacity, 8u);
    EXPECT_EQ(b.storage[8], 'Q');
    EXPECT_EQ(b.storage[9], 'Z');
}

TEST(GuardedText, CopyBoundedWritesExactlyRoomBytes) {
    char area[8];
    std::memset(area, 'x', sizeof area);
    CopyBounded(5, area, "abcdefgh");
    // Room includes the terminator, so 5 admits four characters, and a shorter text is padded with
    // zeros to the full room. The explicit length makes the comparison cover those zeros.
    EXPECT_EQ(std::string(area, 5), std::string("abcd\0", 5));
    EXPECT_EQ(area[5], 'x');
    CopyBounded(5, area, "ab");
    EXPECT_EQ(std::string(area, 5), std::string("ab\0\0\0", 5));
    // With no room not even a terminator is written, so the earlier 'a' stays.
    CopyBounded(0, area, "zz");
    EXPECT_EQ(area[0], 'a');
}

TEST(GuardedText, ReleaseWithOneGuardLeftIsQuietAndASecondReleaseDoesNothing) {
    // -1 leaves both guards intact, 0 changes the first and 1 the second; a report takes both.
    for (int damaged : {-1, 0, 1}) {
        SCOPED_TRACE(damaged);
        GuardedText b(10);
        if (damaged >= 0) b.storage[10 + damaged] = '!';
        b.Release();
        EXPECT_EQ(b.capacity, 0u);
        EXPECT_EQ(b.storage, nullptr);
        b.Release();
        EXPECT_EQ(b.capacity, 0u);
    }
    // The unfilled tail of the array is zero, so indexes 10 and 11 hold neither 'Q' nor 'Z'.
    // Release must still keep quiet and leave the pointer and capacity alone, because the caller
    // owns this block.
    char block[12] = "borrowed";
    {
        GuardedText borrowed(block, 10);  // both guard bytes are not guards here
        borrowed.Release();
        EXPECT_EQ(borrowed.storage, block);
        EXPECT_EQ(borrowed.capacity, 10u);
    }
}

// Both guards changed: one box captioned "ERROR" with the exact text, the
// block abandoned, the buffer emptied, and a quit request with code 1.
TEST(GuardedText, DamagedGuardsAreReportedAndAskTheProcessToQuit) {
    uitest::StartUi();
    uitest::Driver driver;
    std::string caption, text;
    int boxes = 0;
    // Queued before Release because the box holds up that call until it is dismissed; returning
    // false means the box is not there yet.
    driver.Later([&] {
        HWND box = uitest::FindBox("ERROR");
        if (!box) return false;
        ++boxes;
        caption = uitest::TextOf(box);
        text = uitest::TextOf(GetDlgItem(box, 0xFFFF));
        uitest::Click(GetDlgItem(box, IDOK));
        return true;
    });
    struct Case {
        std::uint32_t capacity;
        // The line shows the capacity in decimal and then in hex: 300 = 1*256 + 2*16 + 12, hence
        // 12C.
        const char* lastLine;
    } const cases[] = {{10, "10   0           Hex:  A   0\n\r"}, {300, "300   0           Hex:  12C   0\n\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        boxes = 0;
        if (c.capacity == 300) {
            driver.Later([&] {
                HWND box = uitest::FindBox("ERROR");
                if (!box) return false;
                ++boxes;
                text = uitest::TextOf(GetDlgItem(box, 0xFFFF));
                uitest::PressKey(box, VK_RETURN);
                return true;
            });
        }
        auto* b = new GuardedText(c.capacity);
        // Saved now because Release nulls the storage without freeing the block, and the test
        // needs the address to free it.
        char* block = b->storage;
        block[c.capacity] = 'x';
        block[c.capacity + 1] = 'y';
        b->Release();  // the report runs here and returns
        EXPECT_EQ(b->capacity, 0u);
        EXPECT_EQ(b->storage, nullptr);
        delete b;
        std::free(block);  // abandoned by the buffer; freed here so the test leaks nothing
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(caption, "ERROR");
        EXPECT_EQ(text, std::string("ERROR -->  Exit Program\n\r\n\rSTRING DESTRUCTOR NOT QZ\n\r\n\r\n\r\n\r") +
                            c.lastLine);
        // GetMessageA returns zero on WM_QUIT, which ends the loop with the exit code in wParam.
        // Draining the queue also matters for the next round, where a leftover quit message would
        // close its box early.
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
        EXPECT_EQ(msg.message, WM_QUIT);
        EXPECT_EQ(msg.wParam, 1u);
    }
}

}  // namespace
