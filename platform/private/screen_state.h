// State of the shared display code that front ends read when they show the
// screen: where the cursor bar stands, which character each cell holds, and
// the glyph shapes seen so far.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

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

// Whether every terminal gives this UTF-8 character two columns: neither
// narrow, nor of East Asian ambiguous width (which a terminal draws one or
// two columns wide, as it is set up), nor a combining mark.
bool always_double_width(const std::string& utf8);

// Resets the display state (video memory blank, no bar, no glyphs known).
void reset_screen_state();

// ---- Cells ------------------------------------------------------------------

constexpr int CELL_HEIGHT = 16;  // scan lines of a cell, as of a screen row
constexpr int CELL_ROWS = 13;    // rows of cells that cover the 200 scan lines
constexpr int CELL_COLUMNS = 80;

// What the drawing put in one cell (rows of 16 scan lines, columns of 8
// pixels): the character, and the cell's 16 bytes of pixels as they were
// then. The character stands only while the pixels are still the same.
struct CellRecord {
    ScreenCell cell;  // unknown: the pixels came from somewhere else
    uint8_t image[CELL_HEIGHT];
    uint8_t first_line;  // the lines of the cell the character was drawn into
    uint8_t last_line;
};

const CellRecord& cell_record(int row, int column);

// Whether the pixels of a cell are still those its character was drawn
// with, the cursor bar's pixels left out.
bool cell_record_stands(int row, int column);
// Whether the record of a cell was made after anything last touched its
// pixels, as far as the drawing operations and the notes tell: then it
// stands without a look at the pixels.
bool cell_record_confirmed(int row, int column);

// The columns of a row (bit c for column c < 64) whose pixels or recorded
// character may have changed since the last call for that row.
uint64_t take_changed_cells(int row);

// The scan lines (bit y % 64 of word y / 64) whose pixels may have changed
// since the last call, taken into lines; every write into video memory marks
// its lines.
constexpr int CHANGED_LINE_WORDS = (SCREEN_HEIGHT + 63) / 64;
void take_changed_lines(uint64_t lines[CHANGED_LINE_WORDS]);

// read_screen_row for the columns of mask only (bit c for column c), leaving
// the other cells as they are; a cell that must be matched against the fonts
// makes it read the whole row. For the terminal front end, which learns of
// every change from the same notes, a confirmed record is taken as it is.
void read_screen_cells(int row, uint64_t mask, ScreenCell cells[SCREEN_COLUMNS]);
