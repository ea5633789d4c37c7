// State of the shared display code that front ends read when they show the
// screen: where the cursor bar stands, and the glyph shapes seen so far.
#pragma once

#include <cstdint>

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
