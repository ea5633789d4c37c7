// Display: screen geometry, row drawing, redraws, one-row scrolling, the
// cursor bar, the kanji font and the drawing of full-width characters.
#pragma once

#include <cstdint>

#include "display/jis_ranges.h"
#include "platform/platform.h"
#include "text/text.h"

// ---- Screen geometry -------------------------------------------------------

// The text window's geometry (text/text.h: the advances, row height, text
// rows, margins, width and cursor origin, the same in every build) and what
// differs between the builds; TAB_PITCH is the text store's too.
struct ScreenGeometry : TextWindow {
    int16_t top_margin;    // added to the top y of every row
    int16_t right_edge;    // blanking ends at right_edge - 1
    int16_t glyph_height;  // rows of a font glyph
};

// The build's geometry (display/rows.cpp): so that only the display's own
// files depend on the build settings (display/config.h), the others read it
// as a constant of the program.
extern const ScreenGeometry screen;

// ---- Rows ------------------------------------------------------------------

// RedrawMode: see text/text.h.
void draw_row(const uint8_t* data, int16_t count, int16_t row, int16_t from_cursor);
// Status texts are NUL-terminated Shift-JIS strings.
void draw_status(const char* text);
void clear_row(int16_t row);
void redraw_rows(int16_t mode);
void scroll_text_area(int16_t direction);
void show_cursor();
void hide_cursor();
// "★作成限界です★(Press a key)" in the status row until a key is pressed;
// the row is then blank.
void show_limit_message();

// Takes the steps of the text store's change record (text_change) in order,
// shows its status text and limit message where they stand among them, and
// empties it. Every caller of a text-store operation calls it before it
// draws anything else, so that the screen is drawn in the order the
// operations ran.
void show_text_change();

extern int16_t cursor_counter;
extern bool cursor_shown_once;

// ---- Kanji font ------------------------------------------------------------

// JIS_RANGES, the table from JIS codes to records: see display/jis_ranges.h.
constexpr int16_t RESIDENT_GLYPHS = 3489;

// The font file's DOS path, formed at start-up from the program's drive.
extern char font_path[RESOURCE_PATH_SIZE];

void open_font();
void close_font();
int16_t jis_to_glyph_index(uint16_t jis);
void draw_glyph(uint16_t jis, int16_t x, int16_t y);

extern uint8_t glyph_buffer[];  // GLYPH_RECORD_SIZE bytes (display/config.h)
// Glyph records read from the font file so far (not from the resident block):
// one addition a read, kept for the tests and benchmarks that show which
// builds go to the file for which glyphs.
extern uint32_t glyph_file_reads;

// Puts the cursor-bar state and font state back to start-up (for tests).
void reset_display();
