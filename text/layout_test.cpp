#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"
#include "text/text_test_helpers.h"

TEST(Layout, LeadBytes) {
    EXPECT_FALSE(is_sjis_lead(0x80));
    EXPECT_TRUE(is_sjis_lead(0x81));
    EXPECT_TRUE(is_sjis_lead(0x9F));
    EXPECT_FALSE(is_sjis_lead(0xA0));
    EXPECT_FALSE(is_sjis_lead(0xDF));
    EXPECT_TRUE(is_sjis_lead(0xE0));
    EXPECT_TRUE(is_sjis_lead(0xFC));
    EXPECT_FALSE(is_sjis_lead(0xFD));
}

// Each case: the content, then the display lines (start, count) and the end
// marker's start; counts of the last line include its extra one.
TEST(Layout, DisplayLinesFollowTheWidthRules) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<Line> lines;
        uint16_t end_marker;
    } cases[] = {
        {"empty document", "", {{0, 2}}, 2},
        {"two hard lines", "ab\r\nxyz", {{0, 3}, {4, 5}}, 9},
        {"content ending in CR LF", "ab\r\n", {{0, 3}, {4, 2}}, 6},
        {"57 half-width and CR LF", times(57, "a") + "\r\nb", {{0, 58}, {59, 3}}, 62},
        {"58 half-width", times(58, "a") + "\r\nb", {{0, 57}, {57, 2}, {60, 3}}, 63},
        {"29 full-width then CR LF", times(29, A) + "\r\nb", {{0, 29}, {58, 1}, {60, 3}}, 63},
        {"29 full-width at the end", times(29, A), {{0, 29}, {58, 2}}, 60},
        {"30 full-width", times(30, A), {{0, 29}, {58, 3}}, 62},
        {"56 half-width and a full-width end on the limit", times(56, "a") + A + "b", {{0, 57}, {58, 3}}, 61},
        {"57 half-width leave no room for a full-width", times(57, "a") + A, {{0, 57}, {57, 3}}, 61},
        {"28 full-width and one half-width", times(28, A) + "ab", {{0, 29}, {57, 3}}, 60},
        {"tab at 376 px stays", times(47, "a") + "\tb", {{0, 51}}, 51},
        {"tab at 384 px starts the next line", times(48, "a") + "\tb", {{0, 48}, {48, 4}}, 52},
        {"six tabs fit, the seventh does not", times(7, "\t"), {{0, 6}, {6, 3}}, 9},
        {"tab after a full-width character", A + "\t\t", {{0, 5}}, 6},
        {"lone CR ends a line", "a\rb", {{0, 2}, {2, 3}}, 5},
        {"lone LF is a half-width character", "a\nb", {{0, 5}}, 5},
        {"lead byte takes the terminating CR", "a\x82", {{0, 4}}, 4},
        {"lead byte takes a CR mid-text", "\x82\r\nb", {{0, 5}}, 6},
        {"NUL and 0x1A are half-width", std::string("\0\x1a", 2), {{0, 4}}, 4},
        // Letters are counted eight bytes at a time; whatever else lies among them one at a time.
        {"0x1F, 0x80 and 0xA0 among letters are half-width",
         times(20, "a") + "\x1f\x80\xa0" + times(40, "b"),
         {{0, 57}, {57, 8}},
         65},
        {"a CR after eight letters", times(8, "a") + "\r\nb", {{0, 9}, {10, 3}}, 13},
        {"a full-width character after nine letters",
         times(9, "a") + A + times(48, "b"),
         {{0, 56}, {57, 4}},
         61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_document(c.content);
        ASSERT_EQ(line_table.line_count, static_cast<int16_t>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(line_table.line_start[i], c.lines[i].start);
            EXPECT_EQ(line_table.line_chars[i], c.lines[i].chars);
        }
        EXPECT_EQ(line_table.line_start[c.lines.size()], c.end_marker);
        EXPECT_EQ(line_table.line_chars[c.lines.size()], 0);
        EXPECT_EQ(line_table.layout_valid_to, static_cast<int16_t>(c.lines.size() - 1));
        EXPECT_EQ(c.end_marker, text_buffer.text_length);
    }
}

TEST(Layout, TerminatorIsWrittenAfterTheContent) {
    start_document("abc");
    EXPECT_EQ(text_buffer.text_length, 5);
    EXPECT_EQ(text_buffer.text[3], CR);
    EXPECT_EQ(text_buffer.text[4], LF);
    clear_text();
    EXPECT_EQ(text_buffer.text_length, 2);
    EXPECT_EQ(line_table.line_count, 1);
    EXPECT_EQ(line_table.line_chars[0], 2);
}

// The longest display lines: 57 half-width characters and CR LF, or 28
// full-width, one half-width and CR LF, 59 bytes each.
TEST(Layout, LongestLineIsFiftyNineBytes) {
    for (const std::string& line : {times(57, "a") + "\r\n", times(28, A) + "a\r\n"}) {
        start_document(line + "x");
        EXPECT_EQ(line_table.line_start[1], 59);
    }
}

// Laid out to the end (at load only the window's lines are), past display
// line 1024 nothing is laid out; the entry after it holds where that line
// ends (not the end of the text), so it is drawn with its own bytes.
TEST(Layout, StopsAtTheLineLimit) {
    start_document(times(8000, "\r\n"));
    extend_layout(LAST_LINE_INDEX);
    EXPECT_EQ(line_table.line_count, 1025);
    EXPECT_EQ(line_table.layout_valid_to, LAST_LINE_INDEX);
    EXPECT_EQ(line_table.line_start[1024], 2048);
    EXPECT_EQ(line_table.line_chars[1024], 1);
    EXPECT_EQ(line_table.line_start[1025], 2050);
    EXPECT_EQ(line_table.line_chars[1025], 0);
    EXPECT_EQ(text_buffer.text_length, 16002);

    // Exactly 1025 lines: the last one is line 1024 and gets the end marker.
    start_document(times(1024, "\r\n"));
    extend_layout(LAST_LINE_INDEX);
    EXPECT_EQ(line_table.line_count, 1025);
    EXPECT_EQ(line_table.line_chars[1024], 2);
    EXPECT_EQ(line_table.line_start[1025], 2050);

    // The entry after line 1024 is written anew on every extension, also when
    // an earlier layout left another value there.
    start_document(times(1100, "\r\n"));
    extend_layout(LAST_LINE_INDEX);
    line_table.line_start[1025] = 9999;
    line_table.layout_valid_to = 1000;
    extend_layout(2000);
    EXPECT_EQ(line_table.line_start[1025], 2050);
}

TEST(Layout, ExtendsOnlyAsFarAsAsked) {
    start_document(times(100, "x\r\n"));
    line_table.layout_valid_to = 3;
    line_table.line_count = 4;
    extend_layout(10);
    EXPECT_EQ(line_table.layout_valid_to, 10);
    EXPECT_EQ(line_table.line_count, 11);
    EXPECT_EQ(line_table.line_start[10], 30);
    extend_layout(5);  // already current
    EXPECT_EQ(line_table.layout_valid_to, 10);
}

TEST(Layout, CountChars) {
    struct Case {
        const char* s;
        uint16_t chars;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\r\n", 1},
        {"\r", 1},
        {"\n\r", 2},
        {"\x82\xa0"
         "a",
         2},
        {"\x82", 1},
        {"\t\x82\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(count_chars(c.s), c.chars);
    }
}

TEST(Layout, CursorByteOffsetWalksCharacters) {
    start_document("a" + A + "b\r\ncd");
    cursor.cursor_line = 0;
    cursor.cursor_col = 2;
    EXPECT_EQ(cursor_byte_offset(), 3);
    cursor.cursor_col = 3;  // on the CR
    EXPECT_EQ(cursor_byte_offset(), 4);
    cursor.cursor_line = 1;
    cursor.cursor_col = 1;
    EXPECT_EQ(cursor_byte_offset(), 7);
    // Never past the terminating CR, even behind a lone lead byte.
    start_document("a\x82");
    cursor.cursor_col = 3;
    EXPECT_EQ(cursor_byte_offset(), 2);
}
