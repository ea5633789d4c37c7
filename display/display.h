// Display: screen geometry, row drawing, redraws, one-row scrolling, the
// cursor bar, the kanji font and the drawing of full-width characters.
#pragma once

#include <cstdint>

#include "display/jis_ranges.h"
#include "shell/config.h"

// ---- Screen geometry -------------------------------------------------------

struct ScreenGeometry {
    int16_t full_width_advance;  // x advance of a two-byte character
    int16_t half_width_advance;  // x advance of a one-byte character
    int16_t row_height;          // scan lines per screen row
    int16_t text_rows;           // text rows; the status row is row text_rows
    int16_t left_margin;         // x of the first text pixel
    int16_t top_margin;          // added to the top y of every row
    int16_t text_width;          // pixel width of a display line
    int16_t right_edge;          // blanking ends at right_edge - 1
    int16_t cursor_y_origin;     // added to the cursor's y
    int16_t glyph_height;        // rows of a font glyph
};

inline constexpr ScreenGeometry screen = {
    16, 8, 16, 7, 8, GLYPH_HEIGHT == 14 ? 3 : 0, 464, 479, 0, GLYPH_HEIGHT,
};
constexpr int16_t TAB_PITCH = 64;

// ---- Rows ------------------------------------------------------------------

enum RedrawMode : int16_t {
    REDRAW_ALL = 0,
    REDRAW_FROM_CURSOR_LINE = 1,
    REDRAW_FROM_LINE_ABOVE = 2,
};

void draw_row(const uint8_t* data, int16_t count, int16_t row, int16_t from_cursor);
// Status texts are NUL-terminated Shift-JIS strings.
void draw_status(const char* text);
void clear_row(int16_t row);
void clear_row_from_cursor(int16_t row);
void redraw_rows(int16_t mode);
void scroll_text_area(int16_t direction);
void show_cursor();
void hide_cursor();
void draw_cursor_bar(int16_t x, int16_t y, int16_t on);
void draw_ascii_char(uint8_t ch, int16_t x, int16_t y);

extern int16_t cursor_counter;
extern bool cursor_shown_once;

// ---- Kanji font ------------------------------------------------------------

// JIS_RANGES, the table from JIS codes to records: see display/jis_ranges.h.
constexpr int16_t RESIDENT_GLYPHS = 3489;
constexpr int GLYPH_RECORD_SIZE = 2 * GLYPH_HEIGHT;

void open_font();
void close_font();
int16_t jis_to_glyph_index(uint16_t jis);
void draw_glyph(uint16_t jis, int16_t x, int16_t y);
void blit_glyph(uint16_t video_offset);

extern uint8_t glyph_buffer[GLYPH_RECORD_SIZE];
// Glyph records read from the font file so far (not from the resident block).
extern uint32_t glyph_file_reads;

// Puts the cursor-bar state and font state back to start-up (for tests).
void reset_display();
