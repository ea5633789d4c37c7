// The cursor and the view: cursor keys, one-row scrolls, pages and jumps.
//
// Every operation that moves the cursor brings cursor_col, cursor_offset,
// cursor_x and cursor_y up to date itself before its closing show_cursor, so
// the editing operations can rely on cursor_offset as soon as a move returns.
#include "display/display.h"
#include "text/text.h"

CursorState cursor = {};

namespace {

// Draws display line `line` into screen row `row`, with the length its table
// entries give.
void draw_display_line(int16_t line, int16_t row) {
    uint16_t start = line_table.line_start[line];
    int16_t length = static_cast<int16_t>(line_table.line_start[line + 1] - start);
    draw_row(text_buffer.text + start, length, row, 0);
}

void finish_move() {
    update_cursor_position();
    show_cursor();
}

}  // namespace

// Limits the column to the cursor's display line and finds its x and offset.
// A column at or past the line's CR lands on the CR. The offset never passes
// the terminating CR: when the content ends with a lone lead byte, the layout
// pairs it with that CR, and the walk then stops on the CR, just after the
// lead byte, as at any line end (on a display line that starts past it, the
// cursor stands at its column 0 with that same offset). So nothing is ever
// inserted between the terminating CR and LF, or after them.
int16_t cursor_pixel_x() {
    const uint8_t* text = text_buffer.text;
    const uint16_t end = static_cast<uint16_t>(text_buffer.text_length - 2);
    uint16_t p = line_table.line_start[cursor.cursor_line];
    int16_t n = line_table.line_chars[cursor.cursor_line];
    int16_t x = 0;
    int16_t i = 0;
    for (; i < n; ++i) {
        if (p >= end) break;
        uint8_t b = text[p];
        if (!is_sjis_lead(b) && b == CR) break;
        if (i == cursor.cursor_col) break;
        if (is_sjis_lead(b)) {
            x = static_cast<int16_t>(x + screen.full_width_advance);
            p = static_cast<uint16_t>(p + 2);
            if (p > end) p = end;
        } else if (b == TAB) {
            x = static_cast<int16_t>((x / TAB_PITCH + 1) * TAB_PITCH);
            ++p;
        } else {
            x = static_cast<int16_t>(x + screen.half_width_advance);
            ++p;
        }
    }
    cursor.cursor_col = i;
    cursor.cursor_offset = p > end ? end : p;
    return x;
}

void update_cursor_position() {
    cursor.cursor_y = static_cast<int16_t>((cursor.cursor_line - cursor.top_line) * screen.row_height +
                                           screen.cursor_y_origin);
    cursor.cursor_x = cursor_pixel_x();
}

void set_cursor(int16_t col, int16_t line) {
    cursor.cursor_col = col;
    cursor.cursor_line = line;
    update_cursor_position();
}

void step_right() {
    extend_layout(static_cast<int16_t>(cursor.cursor_line + 1));
    ++cursor.cursor_col;
    if (cursor.cursor_col >= line_table.line_chars[cursor.cursor_line] &&
        cursor.cursor_line < line_table.line_count) {
        cursor.cursor_col = 0;
        cursor_down();
    }
    update_cursor_position();
}

void step_left() {
    if (cursor.cursor_offset == 0) return;
    --cursor.cursor_col;
    if (cursor.cursor_col < 0) {
        cursor_up();
        cursor.cursor_col = static_cast<int16_t>(line_table.line_chars[cursor.cursor_line] - 1);
    }
    update_cursor_position();
}

void cursor_right() {
    hide_cursor();
    step_right();
    show_cursor();
}

void cursor_left() {
    hide_cursor();
    step_left();
    show_cursor();
}

void cursor_up() {
    hide_cursor();
    if (cursor.cursor_line > 0) {
        --cursor.cursor_line;
        if (cursor.cursor_line < cursor.top_line) {
            // The former last text row moves into the status row, and the
            // status row below the window, where a later scroll up would
            // bring it back: blank both.
            scroll_text_area(0);
            --cursor.top_line;
            draw_display_line(cursor.top_line, 0);
            clear_row(screen.text_rows);
            clear_row(static_cast<int16_t>(screen.text_rows + 1));
        }
    }
    finish_move();
}

void cursor_down() {
    extend_layout(static_cast<int16_t>(cursor.top_line + screen.text_rows + 1));
    hide_cursor();
    if (cursor.cursor_line < line_table.line_count - 1) {
        ++cursor.cursor_line;
        if (cursor.cursor_line >= cursor.top_line + screen.text_rows) {
            scroll_text_area(1);
            ++cursor.top_line;
            int16_t bottom = static_cast<int16_t>(screen.text_rows - 1);
            draw_display_line(static_cast<int16_t>(cursor.top_line + bottom), bottom);
        }
    }
    finish_move();
}

void page_up() {
    int16_t row = static_cast<int16_t>(cursor.cursor_line - cursor.top_line);
    hide_cursor();
    if (cursor.top_line > 0) {
        cursor.top_line = static_cast<int16_t>(cursor.top_line - screen.text_rows);
        if (cursor.top_line < 0) cursor.top_line = 0;
        cursor.cursor_line = static_cast<int16_t>(cursor.top_line + row);
        if (cursor.cursor_line < 0) cursor.cursor_line = 0;
        redraw_rows(REDRAW_ALL);
    }
    finish_move();
}

void page_down() {
    int16_t row = static_cast<int16_t>(cursor.cursor_line - cursor.top_line);
    extend_layout(static_cast<int16_t>(cursor.top_line + 3 * screen.text_rows));
    hide_cursor();
    int16_t last_top = static_cast<int16_t>(line_table.line_count - screen.text_rows);
    if (cursor.top_line < last_top) {
        cursor.top_line = static_cast<int16_t>(cursor.top_line + screen.text_rows);
        if (cursor.top_line > last_top) cursor.top_line = last_top;
        cursor.cursor_line = static_cast<int16_t>(cursor.top_line + row);
        if (cursor.cursor_line > line_table.line_count - 1)
            cursor.cursor_line = static_cast<int16_t>(line_table.line_count - 1);
        redraw_rows(REDRAW_ALL);
    }
    finish_move();
}

void line_home() {
    hide_cursor();
    cursor.cursor_col = 0;
    finish_move();
}

void line_end() {
    hide_cursor();
    cursor.cursor_col = line_table.line_chars[cursor.cursor_line];
    finish_move();
}

void text_top() {
    hide_cursor();
    cursor.cursor_line = 0;
    cursor.cursor_col = 0;
    cursor.top_line = 0;
    redraw_rows(REDRAW_ALL);
    finish_move();
}

void text_end() {
    hide_cursor();
    extend_layout(LAST_LINE_INDEX);
    cursor.cursor_col = 0;
    cursor.cursor_line = static_cast<int16_t>(line_table.line_count - 1);
    cursor.top_line = static_cast<int16_t>(cursor.cursor_line - screen.text_rows + 1);
    if (cursor.top_line < 0) cursor.top_line = 0;
    redraw_rows(REDRAW_ALL);
    cursor.cursor_col = line_table.line_chars[cursor.cursor_line];
    finish_move();
}

// The cursor goes to the character at offset on the display line that holds
// it (the later one where a continued line ends there), and the view moves as
// little as shows that line. The layout must reach the offset.
void place_cursor_at(uint16_t offset) {
    int16_t line = static_cast<int16_t>(line_table.line_count - 1);
    while (line > 0 && line_table.line_start[line] > offset) --line;
    int16_t col = 0;
    for (uint16_t p = line_table.line_start[line]; p < offset; ++col)
        p = static_cast<uint16_t>(p + (is_sjis_lead(text_buffer.text[p]) ? 2 : 1));
    cursor.cursor_line = line;
    cursor.cursor_col = col;
    int16_t top = cursor.top_line;
    if (line < top) top = line;
    if (line >= top + screen.text_rows) top = static_cast<int16_t>(line - screen.text_rows + 1);
    if (top != cursor.top_line) {
        cursor.top_line = top;
        extend_layout(static_cast<int16_t>(top + screen.text_rows + 1));
        redraw_rows(REDRAW_ALL);
    }
}

void move_cursor_to(uint16_t offset) {
    hide_cursor();
    extend_layout(LAST_LINE_INDEX);
    place_cursor_at(offset);
    finish_move();
}
