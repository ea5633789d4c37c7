// Reading video memory back as characters, with the cursor bar drawn over
// the last pixel column of the character before it.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/code_table.h"
#include "platform/platform.h"
#include "platform/private/screen_state.h"

namespace {

void draw_bar(int x, int row, bool on) {
    set_colour(on ? 7 : 0);
    move_to(x, row * 16);
    line_to(x, row * 16 + 14);
    set_colour(1);
}

// A glyph with pixels in its right-hand column, as box drawing characters
// and framed shapes have.
void draw_framed_glyph(uint16_t jis, int x, int row) {
    uint8_t record[32];
    for (int i = 0; i < 16; ++i) {
        record[2 * i] = static_cast<uint8_t>(0x80 | (jis + i));
        record[2 * i + 1] = static_cast<uint8_t>((i % 3 == 0 ? 0x01 : 0x00) | (i << 2));
    }
    uint8_t* video = video_memory();
    for (int i = 0; i < 16; ++i) {
        int y = row * 16 + i;
        video[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + x / 8] = record[2 * i];
        video[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + x / 8 + 1] = record[2 * i + 1];
    }
    note_glyph_drawn(jis, x, row * 16, 16);
}

TEST(ScreenText, CharacterUnderTheCursorBarIsStillRead) {
    // An erased bar takes the character's own pixels in that column with it.
    struct Case {
        const char* name;
        bool full_width;
        bool bar_erased;
    } cases[] = {{"asterisk, which reaches its cell's last column", false, false},
                 {"full-width glyph with pixels in its last column", true, false},
                 {"asterisk after the bar was erased", false, true},
                 {"full-width glyph after the bar was erased", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen_state();
        int row = 2;
        int next_cell;
        if (c.full_width) {
            draw_framed_glyph(0x2422, 8, row);
            draw_framed_glyph(0x2423, 24, row);
            next_cell = 5;
        } else {
            set_text_position(2 * row + 2, 2);
            output_text("a*");
            next_cell = 3;
        }
        draw_bar(next_cell * 8 - 1, row, true);
        if (c.bar_erased) draw_bar(next_cell * 8 - 1, row, false);
        ScreenCell cells[SCREEN_COLUMNS];
        read_screen_row(row, cells);
        if (c.full_width) {
            EXPECT_EQ(cells[1].kind, ScreenCell::full_width);
            EXPECT_EQ(cells[3].kind, ScreenCell::full_width);
            EXPECT_EQ(cells[3].code, 0x2423);
        } else {
            EXPECT_EQ(cells[2].kind, ScreenCell::half_width);
            EXPECT_EQ(cells[2].code, '*');
        }
        int cursor_row = -1, cursor_col = -1;
        if (c.bar_erased) {
            EXPECT_FALSE(cursor_cell(cursor_row, cursor_col));
            continue;
        }
        ASSERT_TRUE(cursor_cell(cursor_row, cursor_col));
        EXPECT_EQ(cursor_row, row);
        EXPECT_EQ(cursor_col, next_cell);
    }
    reset_screen_state();
}

// One glyph shape under two codes, as the real font draws 〇 and ○.
void draw_shared_glyph(uint16_t jis, int x, int row) {
    uint8_t* video = video_memory();
    for (int i = 0; i < 16; ++i) {
        int y = row * 16 + i;
        uint8_t* line = video + (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES;
        line[x / 8] = static_cast<uint8_t>(0x3C + i);
        line[x / 8 + 1] = static_cast<uint8_t>(0xC3 - i);
    }
    note_glyph_drawn(jis, x, row * 16, 16);
}

TEST(ScreenText, CellsShowWhatWasDrawnThereNotALookAlike) {
    reset_screen_state();
    draw_shared_glyph(0x217B, 8, 1);  // ○
    draw_shared_glyph(0x2127, 24, 1);
    draw_shared_glyph(0x213B, 40, 1);  // 〇, drawn last with the same pixels
    set_text_position(4, 8);
    output_text("x");
    EXPECT_EQ(screen_row_utf8(1), " ○：〇x");

    // Moved down a row with the one-row scroll, the characters go along.
    uint8_t* video = video_memory();
    for (int bank : {0, VIDEO_BANK_OFFSET})
        std::memmove(video + bank + 8 * VIDEO_LINE_BYTES, video + bank, 80 * VIDEO_LINE_BYTES);
    note_video_moved(0, 160, 16);
    EXPECT_EQ(screen_row_utf8(2), " ○：〇x");
    EXPECT_EQ(take_changed_cells(2) & 0x3FE, 0x3FEu);

    // A pixel written from elsewhere sends that character alone back to
    // matching shapes, which this one no longer has.
    int y = 2 * 16 + 5;
    video[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + 5] ^= 0x10;
    note_video_written(40, y, 47, y);
    EXPECT_EQ(screen_row_utf8(2), " ○：??x");
    video[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + 5] ^= 0x10;
    EXPECT_EQ(screen_row_utf8(2), " ○：〇x");

    // A blanked cell is blank, and half a full-width character is no character.
    set_colour(0);
    fill_rectangle(24, 32, 31, 47);
    set_colour(1);
    EXPECT_EQ(screen_row_utf8(2), " ○ ?〇x");
    reset_screen_state();
}

// Reading some of a row's cells gives each of them, and the other half of a
// full-width character among them, as reading the whole row does; with no
// cell asked for, none is read.
TEST(ScreenText, SomeCellsReadAsTheWholeRowReadsThem) {
    reset_screen_state();
    set_text_position(6, 1);  // the lower half of row 2, from column 0
    output_text("ab");
    draw_framed_glyph(0x2422, 2 * 8, 2);
    set_text_position(6, 5);
    output_text("c");
    draw_framed_glyph(0x2423, 57 * 8, 2);
    set_text_position(6, 60);
    output_text("d");
    ScreenCell whole[SCREEN_COLUMNS];
    read_screen_row(2, whole);
    const ScreenCell untouched = {ScreenCell::half_width, 'Z'};
    for (uint64_t mask :
         {uint64_t{0}, uint64_t{1} << 3, uint64_t{1} << 59, uint64_t{1} << 58 | 1, ~uint64_t{0}}) {
        SCOPED_TRACE(mask);
        ScreenCell cells[SCREEN_COLUMNS];
        for (ScreenCell& cell : cells) cell = untouched;
        read_screen_cells(2, mask, cells);
        const uint64_t asked = mask | mask << 1 | mask >> 1;
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            bool read = cells[c].kind != untouched.kind || cells[c].code != untouched.code;
            EXPECT_TRUE(read || (asked >> c & 1) == 0) << c;
            EXPECT_TRUE(!read || mask != 0) << c;
            if (!read) continue;
            EXPECT_EQ(cells[c].kind, whole[c].kind) << c;
            EXPECT_EQ(cells[c].code, whole[c].code) << c;
        }
    }
    reset_screen_state();
}

TEST(ScreenText, CellsAsText) {
    EXPECT_EQ(screen_cell_utf8({ScreenCell::half_width, 0x11}), "\xE2\x97\x82");  // the paragraph mark
    EXPECT_EQ(screen_cell_utf8({ScreenCell::half_width, 0xB1}), "\xEF\xBD\xB1");  // half-width katakana a
    EXPECT_EQ(screen_cell_utf8({ScreenCell::full_width, 0x2422}), "\xE3\x81\x82");
    // Shift-JIS 8160 is U+FF5E, as CP932 reads it; row 13 has the NEC symbols.
    EXPECT_EQ(screen_cell_utf8({ScreenCell::full_width, 0x2141}), "\xEF\xBD\x9E");
    EXPECT_EQ(screen_cell_utf8({ScreenCell::full_width, 0x2D21}), "\xE2\x91\xA0");  // circled 1
    EXPECT_EQ(screen_cell_utf8({ScreenCell::full_width, 0x2474}), "\xE3\x82\x94");  // hiragana vu
    EXPECT_EQ(screen_cell_utf8({ScreenCell::full_width_tail, 0x2422}), "");
    EXPECT_EQ(screen_cell_utf8({ScreenCell::unknown, 0}), "?");
}

// The columns the program keeps are the C library's for every code point,
// the first and last of each run among them, and for what lies past Unicode.
TEST(ScreenText, ColumnsAreTheCLibrarysForEveryCodePoint) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(utf8, static_cast<locale_t>(0));
    locale_t previous = uselocale(utf8);
    std::vector<uint32_t> codes;
    for (uint32_t code = 0; code <= CODE_POINT_END + 1; ++code) codes.push_back(code);
    codes.push_back(0x7FFFFFFF);
    int wrong = 0;
    for (uint32_t code : codes) {
        int expected = wcwidth(static_cast<wchar_t>(code));
        if (code_columns(code) == expected || ++wrong > 5) continue;
        ADD_FAILURE() << "U+" << std::hex << code << std::dec << ": " << code_columns(code) << ", not "
                      << expected;
    }
    EXPECT_EQ(wrong, 0);
    uselocale(previous);
    freelocale(utf8);
}

}  // namespace
