/*
 * Checks find_text and next_char_offset on small Shift-JIS documents, where a byte match counts
 * only if it starts and ends on character boundaries. Each check lays out a fresh document first,
 * because both functions read the global text buffer and the search also extends the line table.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"
#include "text/text_test_helpers.h"

namespace {

struct FindCase {
    const char* name;
    std::string document;
    std::string pattern;
    uint16_t from;
    int32_t found;
    bool wrapped;
};

// Shift-JIS: ア 83 41, ＜ 81 83, ≠ 81 82, も 82 E0, 漾 E0 40.
TEST(Search, FindsWholeCharactersAtOrAfterTheStartGoingRound) {
    // In 81 83 41 83 41 the pattern 83 41 also stands at offset 1, but the walk visits 0, 2 and 3,
    // so 3 is found.
    const FindCase cases[] = {
        {"at the start itself", "abcabc", "abc", 3, 3, false},
        {"after the start", "abcabc", "abc", 1, 3, false},
        {"round the end", "abcabc", "abc", 4, 0, true},
        {"only before the start", "xyzabc", "abc", 4, 3, true},
        {"nowhere", "abcabc", "abd", 0, -1, false},
        {"the empty text is nowhere", "abc", "", 0, -1, false},
        {"a trail byte is no character", "\x83\x41", "A", 0, -1, false},
        {"a trail and the next byte",
         "\x81\x83"
         "A\x83\x41",
         "\x83\x41", 0, 3, false},
        {"a trail and the next lead", "\x81\x82\xe0\x40 \x82\xe0", "\x82\xe0", 0, 5, false},
        {"across a line end", "ab\r\ncd", "b\r\nc", 0, 1, false},
        {"never into the terminating CR LF", "ab", "b\r", 0, -1, false},
        {"a lone lead byte at the end is one character", "a\x82", "\x82", 0, 1, false},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        start_document(c.document);
        // Starts true so that a search which leaves it unwritten fails the cases expecting false,
        // the empty pattern's early return included.
        bool wrapped = true;
        EXPECT_EQ(find_text(reinterpret_cast<const uint8_t*>(c.pattern.data()),
                            static_cast<uint16_t>(c.pattern.size()), c.from, wrapped),
                  c.found);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

// Text beyond display line 1024 is kept but out of the cursor's reach, so a
// search does not find it there.
TEST(Search, LooksOnlyWhereTheCursorCanGo) {
    start_document(times(8000, "\r\n").substr(0, 15990) + "needle");
    bool wrapped = false;
    EXPECT_EQ(find_text(reinterpret_cast<const uint8_t*>("needle"), 6, 0, wrapped), -1);
    start_document(times(1000, "\r\n") + "needle");
    EXPECT_EQ(find_text(reinterpret_cast<const uint8_t*>("needle"), 6, 0, wrapped), 2000);
    move_cursor_to(2000);
    EXPECT_EQ(cursor.cursor_offset, 2000);
    EXPECT_EQ(cursor.cursor_line, 1000);
    EXPECT_EQ(cursor.top_line, 1000 - screen.text_rows + 1);
}

TEST(Search, NextCharacterSkipsWholeCharactersAndStopsAtTheEnd) {
    start_document("\x83\x41\r\nb");
    EXPECT_EQ(next_char_offset(0), 2);
    EXPECT_EQ(next_char_offset(2), 4);
    EXPECT_EQ(next_char_offset(4), 5);
    // Offset 5 is the terminating CR, already the end, so the result stays there.
    EXPECT_EQ(next_char_offset(5), 5);
}

}  // namespace
