// State of the shared display code that front ends read when they show the
// screen: where the cursor bar stands, which character each cell holds, and
// the glyph shapes seen so far.
#pragma once

#include <cstdint>
#include <string>

struct CursorBar {
    bool visible;  // a foreground vertical line is on screen
    int x;         // its pixel column
    int y_top;     // first and last scan line
    int y_bottom;
};

// The bar last drawn by a vertical foreground line and not erased since.
const CursorBar& cursor_bar();

// The JIS code whose glyph has exactly these rows, or 0 when none is known.
// rows holds glyph_height pairs of bytes, as in a font record.
uint16_t glyph_for_shape(const uint8_t* rows, int glyph_height);

// The same, for rows whose pixel column `column` (0 to 15) is unknown from
// row first_row to last_row (where the cursor bar covers it): the one JIS
// code whose glyph agrees everywhere else, or 0 when none or several do.
uint16_t glyph_for_shape_except(const uint8_t* rows, int glyph_height, int column, int first_row,
                                int last_row);

// The 8x8 shape of a byte in the built-in text font (8 bytes, top row first).
const uint8_t* text_font_glyph(uint8_t ch);

// Resets the display state (video memory blank, no bar, no glyphs known).
void reset_screen_state();

// ---- Cells ------------------------------------------------------------------

constexpr int SCREEN_ROWS = 8;      // seven text rows and the status row
constexpr int SCREEN_COLUMNS = 60;  // 8-pixel columns up to the right edge
constexpr int CELL_HEIGHT = 16;     // scan lines of a cell, as of a screen row
constexpr int CELL_ROWS = 13;       // rows of cells that cover the 200 scan lines
constexpr int CELL_COLUMNS = 80;

struct ScreenCell {
    enum Kind : uint8_t { blank, half_width, full_width, full_width_tail, unknown } kind;
    uint16_t code;  // the byte for half_width, the JIS code for full_width
};

// What the drawing put in one cell (rows of 16 scan lines, columns of 8
// pixels): the character, and the cell's 16 bytes of pixels as they were
// then. The character stands only while the pixels are still the same.
struct CellRecord {
    ScreenCell cell;  // unknown: the pixels came from somewhere else
    uint8_t image[CELL_HEIGHT];
};

const CellRecord& cell_record(int row, int column);

// The 16 bytes of pixels of cell (row, column), top line first.
void cell_pixels(int row, int column, uint8_t pixels[CELL_HEIGHT]);

// The columns of a row (bit c for column c < 64) whose pixels or recorded
// character may have changed since the last call for that row.
uint64_t take_changed_cells(int row);

// ---- Reading the screen back as characters ----------------------------------

// What row r of the editor's window shows, one cell per 8-pixel column
// (column c covers x = 8c ... 8c + 7). A full-width character takes its cell
// and the next, marked full_width_tail. The cursor bar is not part of any
// cell. Cells come from the record of what was drawn; only those whose pixels
// came from elsewhere are matched against the fonts.
void read_screen_row(int row, ScreenCell cells[SCREEN_COLUMNS]);

// The same for the columns of mask only (bit c for column c), leaving the
// other cells as they are; a cell that must be matched against the fonts
// makes it read the whole row.
void read_screen_cells(int row, uint64_t mask, ScreenCell cells[SCREEN_COLUMNS]);

// The text cell the cursor bar stands in front of, or false when none shows.
bool cursor_cell(int& row, int& column);

// Row r as UTF-8 text, trailing blanks left out: full-width characters as
// themselves, the end-of-paragraph mark as U+25C2, half-width katakana as
// U+FF61 and on, anything unreadable as "?".
std::string screen_row_utf8(int row);
// One cell as UTF-8, as screen_row_utf8 writes it ("" for a full_width_tail).
std::string screen_cell_utf8(const ScreenCell& cell);
