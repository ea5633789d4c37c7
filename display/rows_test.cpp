// Row drawing, redraws, the one-row scroll and the cursor bar, checked on
// video memory and on the screen read back as characters.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/config.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "test_support.h"
#include "text/text.h"

namespace {

constexpr bool FOURTEEN_DOT = GLYPH_HEIGHT == 14;
constexpr int STATUS_ROW = 7;
#define M "\xE2\x97\x82"  // the end-of-paragraph mark as read back

bool pixel(int x, int y) {
    const uint8_t* video = video_memory();
    return (video[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + x / 8] & (0x80 >> (x % 8))) != 0;
}

std::vector<uint8_t> scan_lines(int first, int last) {
    std::vector<uint8_t> bytes;
    const uint8_t* video = video_memory();
    for (int y = first; y <= last; ++y) {
        const uint8_t* line = video + (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES;
        bytes.insert(bytes.end(), line, line + VIDEO_LINE_BYTES);
    }
    return bytes;
}

// The editor's window: the seven text rows and the status row.
std::vector<uint8_t> window_pixels() { return scan_lines(0, FOURTEEN_DOT ? 129 : 127); }

void draw(const std::string& bytes, int row, int from_cursor = 0) {
    draw_row(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int16_t>(bytes.size()),
             static_cast<int16_t>(row), static_cast<int16_t>(from_cursor));
}

// Starts every test with a clean screen, the fixture font open and a
// document held in a buffer of the test's own.
class RowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        reset_display();
        saved_text_ = text_buffer;
        text_buffer.text = text_;
        std::string path = dir_ / "font." + std::to_string(GLYPH_HEIGHT);
        write_fixture_font(path, GLYPH_HEIGHT);
        std::strcpy(font_path, path.c_str());
        open_font();
        cursor = {};
        cursor.cursor_line = 99;  // no row is the cursor's row until a test says so
    }
    void TearDown() override {
        close_font();
        reset_display();
        text_buffer = saved_text_;
        line_table = {};
        cursor = {};
    }

    // Holds content (without the terminating CR LF) as the document, laid out
    // in hard lines that each fit one display line.
    void set_document(const std::string& content) {
        std::memcpy(text_, content.data(), content.size());
        line_table = {};
        set_text_length(static_cast<uint16_t>(content.size()));
        text_[content.size()] = CR;
        text_[content.size() + 1] = LF;
        text_buffer.text_length = static_cast<uint16_t>(content.size() + 2);
        if (line_table.line_count > 0) return;  // the text store laid it out
        int16_t line = 0;
        uint16_t start = 0;
        for (uint16_t i = 0; i + 1 < text_buffer.text_length; ++i)
            if (text_[i] == CR && text_[i + 1] == LF) {
                line_table.line_start[line] = start;
                line_table.line_chars[line] = static_cast<uint8_t>(i - start + 1);
                ++line;
                start = static_cast<uint16_t>(i + 2);
            }
        line_table.line_start[line] = start;
        line_table.line_chars[line] = 0;
        line_table.line_count = line;
        line_table.layout_valid_to = static_cast<int16_t>(line - 1);
    }
    // Puts the cursor at a column of an ASCII line, as the cursor code would.
    void place_cursor(int line, int col, int top_line) {
        cursor.top_line = static_cast<int16_t>(top_line);
        cursor.cursor_line = static_cast<int16_t>(line);
        cursor.cursor_col = static_cast<int16_t>(col);
        cursor.cursor_x = static_cast<int16_t>(8 * col);
        cursor.cursor_y = static_cast<int16_t>((line - top_line) * 16);
        cursor.cursor_offset = static_cast<uint16_t>(line_table.line_start[line] + col);
    }
    // Fills the seven text rows and the status row with something to overwrite.
    void fill_screen() {
        for (int row = 0; row <= STATUS_ROW; ++row) draw(row == STATUS_ROW ? "STATUS" : "XXXX", row);
    }

    TempDir dir_{"/tmp"};  // short: font_path holds only 31 characters
    TextBuffer saved_text_ = {};
    uint8_t text_[TEXT_BUFFER_SIZE] = {};
};

TEST_F(RowsTest, DrawRowShowsARunOfCharacters) {
    struct Case {
        const char* what;
        std::string run;
        int count;  // bytes to draw; -1 for the whole run
        std::string shown;
    } cases[] = {
        {"a hard line ends in the mark", "abc\r\n", -1, " abc\xE2\x97\x82"},
        {"CR LF alone is the mark at x = 8", "\r\n", -1, " \xE2\x97\x82"},
        {"a full line has no mark", "abc", -1, " abc"},
        {"nothing after the CR is looked at", "ab\rcd", -1, " ab\xE2\x97\x82"},
        {"a tab at offset 0 goes to 64", "\tx", -1, std::string(9, ' ') + "x"},
        {"a tab at offset 64 goes to 128", "12345678\tx", -1, " 12345678" + std::string(8, ' ') + "x"},
        {"a tab at offset 96 goes to 128", "123456789012\tx", -1,
         " 123456789012" + std::string(4, ' ') + "x"},
        {"a NUL takes a cell and draws nothing", std::string("a\0b", 3), -1, " a b"},
        {"count 0 only blanks", "abc", 0, ""},
        {"full-width characters", sjis("あ漢a") + "\r\n", -1, " " + std::string("あ漢a") + "\xE2\x97\x82"},
        {"half-width katakana", "\xB1\xB2\xDF", -1, " \xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBE\x9F"},
        {"a lead byte last in the run draws nothing and reads no further", "a\x82\xA0", 2, " a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_screen();
        int count = c.count < 0 ? static_cast<int>(c.run.size()) : c.count;
        draw_row(reinterpret_cast<const uint8_t*>(c.run.data()), static_cast<int16_t>(count), 2, 0);
        EXPECT_EQ(screen_row_utf8(2), c.shown);
        EXPECT_EQ(screen_row_utf8(1), " XXXX");  // the rows around are untouched
        EXPECT_EQ(screen_row_utf8(3), " XXXX");
    }
}

TEST_F(RowsTest, DrawStatusWritesTheStatusRow) {
    fill_screen();
    draw_status("\x81\x79\x90\x56\x8B\x4B\x81\x7A");  // 【新規】
    EXPECT_EQ(screen_row_utf8(STATUS_ROW), " 【新規】");
    EXPECT_EQ(screen_row_utf8(6), " XXXX");
}

TEST_F(RowsTest, FromTheCursorLeavesWhatIsLeftOfIt) {
    set_document("ABCDE\r\nFGHIJ");
    struct Case {
        const char* what;
        int cursor_line, cursor_col;
        std::string shown;
    } cases[] = {
        {"after the third character", 1, 3, " ABCyz\xE2\x97\x82"},
        {"at column 0", 1, 0, " vwxyz\xE2\x97\x82"},
        {"on another row the whole row", 0, 3, " vwxyz\xE2\x97\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        draw("ABCDE", 1);
        place_cursor(c.cursor_line, c.cursor_col, 0);
        draw("vwxyz\r\n", 1, 1);
        EXPECT_EQ(screen_row_utf8(1), c.shown);
    }
    // The blanking starts at the cursor's x: pixels of C (x 24 ... 31) stay.
    headless_reset();
    draw("ABCDE", 1);
    std::vector<uint8_t> before = scan_lines(16, 31);
    place_cursor(1, 3, 0);
    draw("", 1, 1);
    std::vector<uint8_t> after = scan_lines(16, 31);
    for (int line = 0; line < 16; ++line)
        for (int byte = 0; byte < 4; ++byte)
            EXPECT_EQ(after[static_cast<size_t>(line * 80 + byte)],
                      before[static_cast<size_t>(line * 80 + byte)]);
    EXPECT_EQ(screen_row_utf8(1), " ABC");
}

// A text row drawn again over what it showed moves the characters that only
// moved; the pixels must be those of drawing it afresh, which row 9 (below
// the text rows, always drawn afresh) gives.
TEST_F(RowsTest, ARowDrawnAgainShowsWhatDrawingItAfreshShows) {
    const std::string kanji = sjis("漢字かな混じり");
    struct Case {
        const char* what;
        std::string before, after;
        int from_col;  // the cursor's cell on the row, -1: drawn whole
        std::string shown;
    } cases[] = {
        {"a letter typed in the middle", "abcdefgh\r\n", "abcXdefgh\r\n", 3, " abcXdefgh" M},
        {"a letter deleted in the middle", "abcXdefgh\r\n", "abcdefgh\r\n", 3, " abcdefgh" M},
        {"wrapped in from the row above", "bcdefghij", "abcdefghi", -1, " abcdefghi"},
        {"wrapped back to the row above", "abcdefghij", "bcdefghijk", -1, " bcdefghijk"},
        {"a kanji wrapped in", kanji, sjis("あ漢字かな混じ"), -1, " あ漢字かな混じ"},
        {"a letter among kanji", kanji, sjis("漢x字かな混じり"), 2, " 漢x字かな混じり"},
        {"a kanji deleted", kanji, sjis("漢かな混じり"), 2, " 漢かな混じり"},
        {"a tab before the moved text", "\tabcdef", "x\tabcdef", -1, " x       abcdef"},
        {"a tab inside the moved text", "ab\tcdef", "aXb\tcdef", 1, " aXb     cdef"},
        {"the mark moves with the line", "abc\r\n", "abXc\r\n", 2, " abXc" M},
        {"the last letter goes", "abcdefgh", "abcdefg", -1, " abcdefg"},
        {"to the window's edge", std::string(57, 'a'), "b" + std::string(57, 'a'), -1,
         " b" + std::string(57, 'a')},
        {"past the first difference only", "abcdefgh", "abXdefgh", -1, " abXdefgh"},
        {"a blank row", "", "abc", -1, " abc"},
        {"to a blank row", "abc", "", -1, ""},
        // Rows without a tab are compared and moved on their bytes.
        {"a letter wrapped into kanji", kanji, "a" + sjis("漢字かな混じ"), -1, " a漢字かな混じ"},
        {"a kanji wrapped into letters", "abcdefgh", sjis("漢") + "abcdef", -1, " 漢abcdef"},
        {"letters and kanji mixed", "ab" + sjis("漢字") + "cdefghijkl", "Xab" + sjis("漢字") + "cdefghijk",
         -1, " Xab漢字cdefghijk"},
        {"a row of one letter repeated", std::string(20, 'a'), "b" + std::string(19, 'a'), -1,
         " b" + std::string(19, 'a')},
        {"half-width katakana wrapped in", "\xB1\xB2\xB3\xB4\xB5\xB6", "\xB0\xB1\xB2\xB3\xB4\xB5", -1,
         " \xEF\xBD\xB0\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3\xEF\xBD\xB4\xEF\xBD\xB5"},
        {"a lead byte cut off last", "abcdefgh\x88", "zabcdefgh\x88", -1, " zabcdefgh"},
        {"a tab gone from the row", "\tabcdef", "abcdef", -1, " abcdef"},
        {"a letter typed after kanji", kanji + "\r\n", sjis("漢字") + "x" + sjis("かな混じり") + "\r\n", 4,
         " 漢字xかな混じり" M},
        {"past the window's edge", std::string(58, 'a'), "b" + std::string(58, 'a'), -1,
         " b" + std::string(58, 'a')},
    };
    auto draw_twice = [&](const Case& c, int row) {
        draw(c.before, row);
        if (c.from_col >= 0) place_cursor(row, c.from_col, 0);
        draw(c.after, row, c.from_col >= 0 ? 1 : 0);
        cursor.cursor_line = 99;
    };
    for (bool cleared : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + std::string(cleared ? ", the screen cleared between" : ""));
            headless_reset();
            draw_twice(c, 9);
            std::vector<uint8_t> afresh = scan_lines(9 * 16, 9 * 16 + 17);
            if (cleared) {
                draw(c.before, 2);
                clear_screen();
                draw(c.after, 2);
                draw(c.after, 9);
                afresh = scan_lines(9 * 16, 9 * 16 + 17);
                EXPECT_EQ(screen_row_utf8(2), c.from_col < 0 ? c.shown : screen_row_utf8(2));
            } else {
                draw_twice(c, 2);
                EXPECT_EQ(screen_row_utf8(2), c.shown);
            }
            EXPECT_EQ(scan_lines(2 * 16, 2 * 16 + 17), afresh);
        }
}

TEST_F(RowsTest, CursorBarIsOnePixelColumnBeforeTheCursorCharacter) {
    set_document("abcdefgh\r\nabcdefgh\r\nabcdefgh\r\nabcdefgh");
    struct Case {
        int line, col;
    } cases[] = {{0, 0}, {3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " col " << c.col);
        headless_reset();
        close_font();
        reset_display();
        open_font();
        place_cursor(c.line, c.col, 0);
        show_cursor();
        int x = 8 + 8 * c.col - 1;
        int top = 16 * c.line + (FOURTEEN_DOT ? 2 : 0);
        int bottom = 16 * c.line + (FOURTEEN_DOT ? 16 : 14);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int px = 0; px < SCREEN_WIDTH; ++px)
                ASSERT_EQ(pixel(px, y), px == x && y >= top && y <= bottom) << px << "," << y;
        hide_cursor();
        EXPECT_EQ(window_pixels(), std::vector<uint8_t>(window_pixels().size(), 0));
    }
}

TEST_F(RowsTest, ShowAndHideNest) {
    set_document("abc");
    place_cursor(0, 1, 0);
    auto bar_shown = [] { return pixel(15, FOURTEEN_DOT ? 8 : 8); };

    hide_cursor();  // before the first show: neither counts nor erases
    EXPECT_EQ(cursor_counter, 1);
    EXPECT_FALSE(cursor_shown_once);

    show_cursor();
    show_cursor();  // twice in a row: drawn again in place, the counter stays 1
    EXPECT_TRUE(bar_shown());
    EXPECT_EQ(cursor_counter, 1);

    hide_cursor();
    EXPECT_FALSE(bar_shown());
    EXPECT_EQ(cursor_counter, 0);
    hide_cursor();
    EXPECT_EQ(cursor_counter, -1);
    show_cursor();  // the inner show does not draw
    EXPECT_FALSE(bar_shown());
    EXPECT_EQ(cursor_counter, 1);
    show_cursor();
    EXPECT_TRUE(bar_shown());
    EXPECT_EQ(cursor_counter, 1);
}

TEST_F(RowsTest, ErasingTheBarGivesBackThePixelsItCovered) {
    // 0x08 is a filled cell in the 8x8 font, so the bar's column, the last of
    // that cell, holds pixels of the character before the cursor.
    set_document(
        "\x08\x08"
        "ab");
    draw(std::string("\x08\x08"
                     "ab\r\n"),
         0);
    std::vector<uint8_t> drawn = window_pixels();
    ASSERT_TRUE(pixel(15, 12));
    place_cursor(0, 1, 0);
    show_cursor();
    hide_cursor();
    EXPECT_EQ(window_pixels(), drawn);
    // A bar wiped by a cleared screen is not brought back with stale pixels.
    show_cursor();
    clear_screen();
    hide_cursor();
    EXPECT_EQ(window_pixels(), std::vector<uint8_t>(window_pixels().size(), 0));
}

// BackSpace moves the cursor before the deletion hides the bar: the bar is
// still erased where it stands, and the character left of the new cursor
// keeps its last pixel column.
TEST_F(RowsTest, HidingErasesTheBarWhereItWasDrawn) {
    set_document("\x08\x08\x08");
    draw(std::string("\x08\x08\x08\r\n"), 0);
    std::vector<uint8_t> drawn = window_pixels();
    place_cursor(0, 2, 0);
    show_cursor();
    place_cursor(0, 1, 0);  // moved while the bar is shown
    hide_cursor();
    EXPECT_EQ(window_pixels(), drawn);
    show_cursor();
    hide_cursor();
    EXPECT_EQ(window_pixels(), drawn);
}

TEST_F(RowsTest, RedrawRowsDrawsTheSelectedLinesAndBlanksBelowTheLast) {
    set_document("L0\r\nL1\r\nL2\r\nL3\r\nL4");
    struct Case {
        const char* what;
        int mode, top_line, cursor_line;
        std::vector<std::string> rows;  // rows 0 ... 6 as read back
    } cases[] = {
        {"all, three lines from the top line", REDRAW_ALL, 2, 2, {" L2" M, " L3" M, " L4" M, "", "", "", ""}},
        {"from the cursor line", REDRAW_FROM_CURSOR_LINE, 2, 3, {" XXXX", " L3" M, " L4" M, "", "", "", ""}},
        {"from the line above it",
         REDRAW_FROM_LINE_ABOVE,
         0,
         2,
         {" XXXX", " L1" M, " L2" M, " L3" M, " L4" M, "", ""}},
        {"from the line above line 0",
         REDRAW_FROM_LINE_ABOVE,
         0,
         0,
         {" L0" M, " L1" M, " L2" M, " L3" M, " L4" M, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        fill_screen();
        place_cursor(c.cursor_line, 0, c.top_line);
        redraw_rows(static_cast<int16_t>(c.mode));
        hide_cursor();
        for (int row = 0; row < 7; ++row)
            EXPECT_EQ(screen_row_utf8(row), c.rows[static_cast<size_t>(row)]) << row;
        EXPECT_EQ(screen_row_utf8(STATUS_ROW), " STATUS");
    }
}

TEST_F(RowsTest, ScrollThenOneRowGivesTheFullRedraw) {
    set_document("L0\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9");
    auto line_bytes = [](int line) {
        uint16_t start = line_table.line_start[line];
        return std::string(reinterpret_cast<const char*>(text_buffer.text) + start,
                           line_table.line_start[line + 1] - start);
    };
    auto full_redraw = [&](int top_line) {
        headless_reset();
        close_font();
        reset_display();
        open_font();
        place_cursor(top_line, 0, top_line);
        redraw_rows(REDRAW_ALL);
        hide_cursor();
        return window_pixels();
    };

    // Contents move down: the new top line goes into row 0, the status row is blanked.
    std::vector<uint8_t> expected = full_redraw(1);
    full_redraw(2);
    draw_status("STATUS");
    scroll_text_area(0);
    EXPECT_EQ(screen_row_utf8(8), " STATUS");  // the old status row, below the window
    place_cursor(1, 0, 1);
    draw(line_bytes(1), 0);
    clear_row(STATUS_ROW);
    EXPECT_EQ(window_pixels(), expected);

    // Contents move up: the new bottom line goes into row 6.
    expected = full_redraw(3);
    full_redraw(2);
    scroll_text_area(1);
    EXPECT_EQ(screen_row_utf8(STATUS_ROW), "");  // the blank row from below the window
    place_cursor(3, 0, 3);
    draw(line_bytes(9), 6);
    EXPECT_EQ(window_pixels(), expected);

    // Any other direction leaves video memory alone.
    std::vector<uint8_t> all(video_memory(), video_memory() + VIDEO_MEMORY_SIZE);
    scroll_text_area(2);
    scroll_text_area(-1);
    EXPECT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + VIDEO_MEMORY_SIZE), all);
}

TEST_F(RowsTest, ScrollMovesWholeScanLinesOfTheBand) {
    // The band is 80 bank lines from the first scan line of row 0 (bank line
    // 1 in the 14-dot builds), shifted by 8 bank lines in each bank.
    const int band_start = FOURTEEN_DOT ? 80 : 0;
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        uint8_t* video = video_memory();
        std::vector<uint8_t> before(VIDEO_MEMORY_SIZE);
        for (int i = 0; i < VIDEO_MEMORY_SIZE; ++i)
            before[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + i / 251);
        std::memcpy(video, before.data(), before.size());
        scroll_text_area(static_cast<int16_t>(direction));
        std::vector<uint8_t> expected = before;
        for (int bank : {0, VIDEO_BANK_OFFSET})
            for (int i = 0; i < 6400; ++i) {
                int from = bank + band_start + (direction == 0 ? i : i + 640);
                int to = bank + band_start + (direction == 0 ? i + 640 : i);
                expected[static_cast<size_t>(to)] = before[static_cast<size_t>(from)];
            }
        EXPECT_EQ(std::vector<uint8_t>(video, video + VIDEO_MEMORY_SIZE), expected);
    }
}

}  // namespace
