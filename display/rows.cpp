// Row drawing, redraws, the one-row scroll in video memory and the cursor bar.
// Everything is drawn straight into video memory; partial redraws rely on
// what the screen already shows.
#include <cstring>
#include <initializer_list>

#include "display/display.h"
#include "display/private/display_state.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text/text.h"

int16_t cursor_counter = 1;
bool cursor_shown_once = false;

namespace {

constexpr bool FOURTEEN_DOT = GLYPH_HEIGHT == 14;
constexpr uint8_t END_OF_PARAGRAPH_MARK = 0x11;

// The scroll band: ten rows of whole scan lines from the first line of row 0.
constexpr int SCROLL_BAND_START = FOURTEEN_DOT ? VIDEO_LINE_BYTES : 0;  // bank offset
constexpr int SCROLL_BAND_BYTES = 80 * VIDEO_LINE_BYTES;                // per bank
constexpr int SCROLL_SHIFT = (16 / 2) * VIDEO_LINE_BYTES;               // one row, per bank
static_assert(VIDEO_BANK_OFFSET + SCROLL_BAND_START + SCROLL_SHIFT + SCROLL_BAND_BYTES <= VIDEO_MEMORY_SIZE);

int16_t row_top(int16_t row) { return static_cast<int16_t>(row * screen.row_height + screen.top_margin); }

// The 14-dot builds blank one scan line above the row top, so that the band
// starts where their glyphs start.
void blank_band(int16_t row, int16_t left_x) {
    int16_t y_top = row_top(row);
    int16_t y1 = FOURTEEN_DOT ? static_cast<int16_t>(y_top - 1) : y_top;
    int16_t y2 = static_cast<int16_t>(y1 + screen.row_height - 1);
    set_colour(0);
    fill_rectangle(left_x, y1, screen.right_edge - 1, y2);
    set_colour(1);
}

}  // namespace

void draw_row(const uint8_t* data, int16_t count, int16_t row, int16_t from_cursor) {
    bool cursor_row = row == cursor.cursor_line - cursor.top_line;
    if (cursor_row && from_cursor == 1)
        clear_row_from_cursor(row);
    else
        clear_row(row);
    int16_t x = screen.left_margin;
    int16_t y = row_top(row);
    // Left of the cursor the screen already shows the right pixels, so a
    // redraw from the cursor passes those characters over, advancing only x.
    auto passed_over = [&](int16_t at_x) { return cursor_row && from_cursor * cursor.cursor_x >= at_x; };

    while (count > 0) {
        uint8_t b = *data++;
        if (b == CR) {
            if (!passed_over(x)) draw_ascii_char(END_OF_PARAGRAPH_MARK, x, y);
            return;
        }
        if (is_sjis_lead(b)) {
            // A run cut after a lead byte has no trail byte to take.
            if (count < 2) return;
            uint8_t t = *data++;
            --count;
            uint16_t jis = sjis_to_jis(static_cast<uint16_t>(b << 8 | t));
            if (!passed_over(x)) draw_glyph(jis, x, y);
            x = static_cast<int16_t>(x + screen.full_width_advance);
        } else if (b == TAB) {
            x = static_cast<int16_t>(((x - screen.left_margin) / TAB_PITCH + 1) * TAB_PITCH +
                                     screen.left_margin);
        } else {
            if (!passed_over(x)) draw_ascii_char(b, x, y);
            x = static_cast<int16_t>(x + screen.half_width_advance);
        }
        --count;
    }
}

void draw_status(const char* text) {
    size_t length = std::strlen(text);
    if (length > INT16_MAX) length = INT16_MAX;
    draw_row(reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(length), screen.text_rows, 0);
}

void clear_row(int16_t row) { blank_band(row, screen.left_margin); }

void clear_row_from_cursor(int16_t row) {
    blank_band(row, static_cast<int16_t>(cursor.cursor_x + screen.left_margin));
}

void redraw_rows(int16_t mode) {
    int16_t first = cursor.top_line;
    int16_t last = static_cast<int16_t>(first + screen.text_rows);
    extend_layout(static_cast<int16_t>(first + screen.text_rows + 1));
    if (last > line_table.line_count) last = line_table.line_count;
    hide_cursor();
    for (int16_t i = first; i < last; ++i) {
        bool selected = mode == REDRAW_ALL || (mode == REDRAW_FROM_CURSOR_LINE && i >= cursor.cursor_line) ||
                        (mode == REDRAW_FROM_LINE_ABOVE && i >= cursor.cursor_line - 1);
        if (!selected || i < 0 || i + 1 >= LINE_TABLE_SIZE) continue;
        uint16_t start = line_table.line_start[i];
        int16_t count = static_cast<int16_t>(line_table.line_start[i + 1] - start);
        draw_row(text_buffer.text + start, count, static_cast<int16_t>(i - first), 0);
    }
    int16_t blank_from = last - first > 0 ? static_cast<int16_t>(last - first) : 0;
    for (int16_t row = blank_from; row < screen.text_rows; ++row) clear_row(row);
    show_cursor();
}

void scroll_text_area(int16_t direction) {
    if (direction != 0 && direction != 1) return;
    uint8_t* video = video_memory();
    for (int bank : {0, VIDEO_BANK_OFFSET}) {
        uint8_t* band = video + bank + SCROLL_BAND_START;
        // memmove copies overlapping bytes as a copy in the safe direction would.
        if (direction == 0)
            std::memmove(band + SCROLL_SHIFT, band, SCROLL_BAND_BYTES);
        else
            std::memmove(band, band + SCROLL_SHIFT, SCROLL_BAND_BYTES);
    }
    constexpr int first_line = 2 * (SCROLL_BAND_START / VIDEO_LINE_BYTES);
    constexpr int lines = 2 * (SCROLL_BAND_BYTES / VIDEO_LINE_BYTES);
    constexpr int shift = 2 * (SCROLL_SHIFT / VIDEO_LINE_BYTES);
    if (direction == 0)
        note_video_moved(first_line, lines, shift);
    else
        note_video_moved(first_line + shift, lines, -shift);
}

void show_cursor() {
    cursor_counter = static_cast<int16_t>(cursor_counter + 1);
    int16_t t = cursor_counter;
    cursor_counter = static_cast<int16_t>(cursor_counter + 1);
    if (t < 1) return;
    cursor_shown_once = true;
    cursor_counter = 1;
    update_cursor_position();
    draw_cursor_bar(static_cast<int16_t>(screen.left_margin + cursor.cursor_x - 1),
                    static_cast<int16_t>(screen.top_margin + cursor.cursor_y), 1);
}

namespace {
bool bar_drawn_at(int16_t& x, int16_t& y);
}  // namespace

void hide_cursor() {
    if (!cursor_shown_once) return;
    cursor_counter = static_cast<int16_t>(cursor_counter - 1);
    if (cursor_counter != 0) return;
    // Erased where it was last drawn. BackSpace moves the cursor before the
    // deletion hides the bar, so the stored position may already be the new
    // one; erasing there would cut a column off the character before it.
    int16_t x = static_cast<int16_t>(screen.left_margin + cursor.cursor_x - 1);
    int16_t y = static_cast<int16_t>(screen.top_margin + cursor.cursor_y);
    bar_drawn_at(x, y);
    draw_cursor_bar(x, y, 0);
}

namespace {

// The bar stands in the last pixel column of the character before the
// cursor, so it covers pixels of that character. They are kept while the bar
// is shown and put back when it is erased; otherwise every cursor move would
// cut a column off glyphs that reach their cell's right edge.
struct CoveredPixels {
    bool shown;  // the bar is drawn at x, y_top
    int16_t x;
    int16_t y_top;
    int16_t y;        // the y it was drawn with
    bool pixels[16];  // what lay under the bar, top to bottom
};
CoveredPixels covered = {};

// Where the bar stands, if it is drawn.
bool bar_drawn_at(int16_t& x, int16_t& y) {
    if (!covered.shown) return false;
    x = covered.x;
    y = covered.y;
    return true;
}

uint8_t& video_byte(int x, int y) {
    return video_memory()[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + x / 8];
}

bool video_pixel(int x, int y) { return (video_byte(x, y) & (0x80 >> (x % 8))) != 0; }

bool on_screen(int x, int y) { return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT; }

}  // namespace

void draw_cursor_bar(int16_t x, int16_t y, int16_t on) {
    int16_t y1 = static_cast<int16_t>(FOURTEEN_DOT ? y - 1 : y);
    int16_t length = static_cast<int16_t>(screen.row_height - 1);
    // Erasing a bar that is not shown (a second hide_cursor after the first
    // erased it) would only cut the column off the character under it.
    if (on == 0 && !covered.shown) return;
    bool same_place = covered.shown && covered.x == x && covered.y_top == y1;
    if (on == 1 && !same_place) {
        covered = {true, x, y1, y, {}};
        for (int i = 0; i < length; ++i) covered.pixels[i] = on_screen(x, y1 + i) && video_pixel(x, y1 + i);
    }
    bool intact = same_place;
    for (int i = 0; intact && i < length; ++i) intact = !on_screen(x, y1 + i) || video_pixel(x, y1 + i);
    // Colour 7 lies above the two-colour mode's highest colour, which makes it
    // the foreground; the bar is plain, so drawing it twice is harmless.
    set_colour(on == 1 ? 7 : 0);
    move_to(x, y1);
    line_to(x, y1 + length - 1);
    set_colour(1);
    if (on == 1) return;
    // Put back what the bar covered, unless something has drawn over the bar
    // since (a cleared screen): then the column is left as it is now.
    if (intact) {
        for (int i = 0; i < length; ++i)
            if (covered.pixels[i] && on_screen(x, y1 + i))
                video_byte(x, y1 + i) |= static_cast<uint8_t>(0x80 >> (x % 8));
        note_video_written(x, y1, x, y1 + length - 1);
    }
    covered.shown = false;
}

void draw_ascii_char(uint8_t ch, int16_t x, int16_t y) {
    uint16_t column = static_cast<uint16_t>(static_cast<uint16_t>(screen.left_margin + x) / 8);
    uint16_t text_row = static_cast<uint16_t>(static_cast<uint16_t>(screen.top_margin + y + 12) / 8);
    if (!FOURTEEN_DOT) ++text_row;
    set_text_position(text_row, column);
    char one[2] = {static_cast<char>(ch), '\0'};
    output_text(one);
}

void reset_display() {
    covered = {};
    cursor_counter = 1;
    cursor_shown_once = false;
    reset_font_state();
}
