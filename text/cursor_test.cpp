/*
 * Checks where cursor keys, pages and jumps leave the cursor and the view, using small documents
 * laid out by the real text code. The moves work on global state, so each test begins with
 * start_document and then reads cursor, line_table and screen directly. Moves only record what is
 * to be drawn; the last test therefore calls show_text_change before it looks at video memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/platform.h"
#include "text/text.h"
#include "text/text_test_helpers.h"

namespace {

void repeat(int n, void (*op)()) {
    for (int i = 0; i < n; ++i) op();
}

}  // namespace

// Each case: a document, the moves from the start, and where the cursor and
// the view end up.
TEST(Cursor, MovesAndTheirLimits) {
    struct Case {
        const char* name;
        std::string content;
        std::function<void()> moves;
        int16_t line, col;
        // offset counts bytes where col counts characters: ten characters into the line after
        // twelve full-width ones and a CR LF is 24 + 2 + 10 = 36.
        uint16_t offset;
        int16_t x, top;
    } cases[] = {
        {"down onto a shorter line lands on its CR", times(30, "a") + "\r\nabcde\r\n" + times(30, "b"),
         [] { repeat(20, cursor_right), cursor_down(); }, 1, 5, 37, 40, 0},
        {"the limited column is kept", times(30, "a") + "\r\nabcde\r\n" + times(30, "b"),
         [] { repeat(20, cursor_right), cursor_down(), cursor_down(); }, 2, 5, 44, 40, 0},
        {"End on a continued line goes after its last character", times(60, "a"), [] { line_end(); }, 0, 57,
         57, 456, 0},
        {"Right from there passes no character", times(60, "a"), [] { line_end(), cursor_right(); }, 1, 0, 57,
         0, 0},
        {"Right on a CR goes to the next line", "ab\r\ncd", [] { line_end(), cursor_right(); }, 1, 0, 4, 0,
         0},
        {"Right on the final CR stays", "ab\r\ncd", [] { cursor_down(), line_end(), cursor_right(); }, 1, 2,
         6, 16, 0},
        {"Left at column 0 goes onto the CR above", "ab\r\ncd", [] { cursor_down(), cursor_left(); }, 0, 2, 2,
         16, 0},
        {"Left at column 0 of a continuation goes onto the last character above", times(60, "a"),
         [] { cursor_down(), cursor_left(); }, 0, 56, 56, 448, 0},
        {"Left at offset 0 does nothing", "ab", [] { cursor_left(); }, 0, 0, 0, 0, 0},
        {"Up on line 0 does nothing", "ab\r\ncd", [] { cursor_right(), cursor_up(); }, 0, 1, 1, 8, 0},
        {"Down on the last line does nothing", "ab\r\ncd", [] { cursor_down(), cursor_down(); }, 1, 0, 4, 0,
         0},
        {"Down on the bottom row scrolls one row", numbered_lines(20), [] { repeat(7, cursor_down); }, 7, 0,
         49, 0, 1},
        {"Up on the top row scrolls back", numbered_lines(20),
         [] { repeat(9, cursor_down), repeat(8, cursor_up); }, 1, 0, 7, 0, 1},
        {"PgUp from top 3 goes to 0 and keeps the row", numbered_lines(20),
         [] { repeat(9, cursor_down), repeat(4, cursor_up), page_up(); }, 2, 0, 14, 0, 0},
        {"PgUp at top 0 changes nothing", numbered_lines(20), [] { cursor_down(), page_up(); }, 1, 0, 7, 0,
         0},
        {"PgDn on 10 lines stops at 10 - 7", numbered_lines(9), [] { cursor_down(), page_down(); }, 4, 0, 28,
         0, 3},
        {"PgDn on 7 lines changes nothing", numbered_lines(6), [] { page_down(); }, 0, 0, 0, 0, 0},
        {"PgDn twice on a long document", numbered_lines(40), [] { page_down(), page_down(); }, 14, 0,
         14 * 7 + 4, 0, 14},
        {"Ctrl+E on 3 lines ends on the final CR", "ab\r\ncd\r\nxyz", [] { text_end(); }, 2, 3, 11, 24, 0},
        {"Ctrl+E shows the last line in the bottom row", numbered_lines(20), [] { text_end(); }, 20, 0, 150,
         0, 14},
        {"Ctrl+T after Ctrl+E", numbered_lines(20), [] { text_end(), text_top(); }, 0, 0, 0, 0, 0},
        {"Home", "abc", [] { cursor_right(), cursor_right(), line_home(); }, 0, 0, 0, 0, 0},
        {"a column is a character index", times(12, A) + "\r\n" + times(12, "a"),
         [] { repeat(10, cursor_right), cursor_down(); }, 1, 10, 36, 80, 0},
        {"tabs stop every 64 pixels", "a\tb", [] { repeat(2, cursor_right); }, 0, 2, 2, 64, 0},
        // Letters before the cursor are counted eight at a time.
        {"past eight letters and a full-width character", "abcdefgh" + A + "ijklmnopq",
         [] { repeat(12, cursor_right); }, 0, 12, 13, 104, 0},
        {"a column past the CR after nine letters goes onto it", "abcdefghi\r\nx", [] { set_cursor(20, 0); },
         0, 9, 9, 72, 0},
        {"a lone CR is a line end", "a\rb", [] { line_end(), cursor_right(); }, 1, 0, 2, 0, 0},
        // A lone lead byte at the end of the content pairs with the
        // terminating CR: the cursor stops just after it, on that CR.
        {"End behind a lone lead byte", "ab\x82", [] { line_end(); }, 0, 3, 3, 32, 0},
        {"Right behind a lone lead byte stays", "ab\x82", [] { line_end(), cursor_right(), cursor_right(); },
         0, 3, 3, 32, 0},
        {"a lone lead byte that fills the line", times(28, A) + "\x82", [] { text_end(); }, 1, 0, 57, 0, 0},
        {"and the line above it ends on the terminator", times(28, A) + "\x82", [] { line_end(); }, 0, 29, 57,
         464, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_document(c.content);
        c.moves();
        // No drawing is needed before these checks: each move ends in record_show_cursor, and
        // set_cursor calls update_cursor_position itself.
        EXPECT_EQ(cursor.cursor_line, c.line);
        EXPECT_EQ(cursor.cursor_col, c.col);
        EXPECT_EQ(cursor.cursor_offset, c.offset);
        EXPECT_EQ(cursor.cursor_x, c.x);
        EXPECT_EQ(cursor.top_line, c.top);
        // There is no term for cursor_y_origin, so this holds only while that origin is 0.
        EXPECT_EQ(cursor.cursor_y, (c.line - c.top) * screen.row_height);
        expect_consistent(c.name);
    }
}

// At the line limit the cursor cannot go down, so Right from the end of
// line 1024 goes to its column 0.
TEST(Cursor, StopsAtTheLineLimit) {
    start_document(times(1030, "ab\r\n"));
    text_end();
    EXPECT_EQ(cursor.cursor_line, 1024);
    EXPECT_EQ(cursor.top_line, 1018);
    EXPECT_EQ(cursor.cursor_col, 2);
    EXPECT_EQ(cursor.cursor_offset, 1024 * 4 + 2);
    // step_right sets the column to 0 before it calls cursor_down, which finds no further line, so
    // the cursor returns to the start of the same line.
    cursor_right();
    EXPECT_EQ(cursor.cursor_line, 1024);
    EXPECT_EQ(cursor.cursor_col, 0);
    cursor_down();
    EXPECT_EQ(cursor.cursor_line, 1024);
    EXPECT_EQ(line_table.line_start[1025], 1025 * 4);
    expect_consistent("line 1024");
}

TEST(Cursor, SetCursorPlacesWithoutMovingTheView) {
    start_document(numbered_lines(20));
    set_cursor(3, 2);
    EXPECT_EQ(cursor.cursor_offset, 17);
    EXPECT_EQ(cursor.cursor_x, 24);
    EXPECT_EQ(cursor.cursor_y, 32);
    set_cursor(99, 2);  // limited to the CR
    EXPECT_EQ(cursor.cursor_col, 5);
}

// A scroll down pushes the status row below the window; nothing of it may
// stay there, or the next scroll up would bring it back into the status row.
TEST(Cursor, ScrollDownLeavesNothingBelowTheWindow) {
    start_document(numbered_lines(20));
    page_down();
    show_text_change();
    draw_status("STATUS");
    cursor_up();
    show_text_change();
    ASSERT_EQ(cursor.top_line, 6);
    const uint8_t* video = video_memory();
    for (int y = 8 * screen.row_height + (screen.top_margin == 3 ? 2 : 0); y < SCREEN_HEIGHT; ++y)
        for (int b = 0; b < VIDEO_LINE_BYTES; ++b)
            ASSERT_EQ(video[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + b], 0)
                << "scan line " << y;
    repeat(7, cursor_down);
    show_text_change();
    ASSERT_EQ(cursor.top_line, 7);
    EXPECT_EQ(screen_row_utf8(screen.text_rows), "");
}
