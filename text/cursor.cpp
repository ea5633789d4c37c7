// The cursor and the view: cursor keys, one-row scrolls, pages and jumps.
//
// Every operation that moves the cursor brings cursor_col, cursor_offset,
// cursor_x and cursor_y up to date itself before its closing show_cursor, so
// the editing operations can rely on cursor_offset as soon as a move returns.
#include "text/private/change.h"
#include "text/text.h"

CursorState cursor = {};

namespace {

void finish_move() { record_show_cursor(); }

}  // namespace

// Limits the column to the cursor's display line and finds its x and offset.
// A column at or past the line's CR lands on the CR. The offset never passes
// the terminating CR: when the content ends with a lone lead byte, the layout
// pairs it with that CR, and the walk then stops on the CR, just after the
// lead byte, as at any line end (on a display line that starts past it, the
// cursor stands at its column 0 with that same offset). So nothing is ever
// inserted between the terminating CR and LF, or after them.
static int16_t cursor_pixel_x() {
    const uint8_t* text = text_buffer.text;
    const uint16_t end = static_cast<uint16_t>(text_buffer.text_length - 2);
    uint16_t p = line_table.line_start[cursor.cursor_line];
    int16_t n = line_table.line_chars[cursor.cursor_line];
    int16_t x = 0;
    int16_t i = 0;
    for (; i < n; ++i) {
        // Eight letters at once while they all lie before the cursor's column.
        while (i + 8 <= n && i + 8 <= cursor.cursor_col && p + 8 <= end && eight_plain_bytes(text + p)) {
            i = static_cast<int16_t>(i + 8);
            p = static_cast<uint16_t>(p + 8);
            x = static_cast<int16_t>(x + 8 * text_window.half_width_advance);
        }
        if (i >= n) break;
        if (p >= end) break;
        uint8_t b = text[p];
        if (!is_sjis_lead(b) && b == CR) break;
        if (i == cursor.cursor_col) break;
        if (is_sjis_lead(b)) {
            x = static_cast<int16_t>(x + text_window.full_width_advance);
            p = static_cast<uint16_t>(p + 2);
            if (p > end) p = end;
        } else if (b == TAB) {
            x = static_cast<int16_t>((x / TAB_PITCH + 1) * TAB_PITCH);
            ++p;
        } else {
            x = static_cast<int16_t>(x + text_window.half_width_advance);
            ++p;
        }
    }
    cursor.cursor_col = i;
    cursor.cursor_offset = p > end ? end : p;
    return x;
}

void update_cursor_position() {
    cursor.cursor_y = static_cast<int16_t>((cursor.cursor_line - cursor.top_line) * text_window.row_height +
                                           text_window.cursor_y_origin);
    cursor.cursor_x = cursor_pixel_x();
}

void set_cursor(int16_t col, int16_t line) {
    cursor.cursor_col = col;
    cursor.cursor_line = line;
    update_cursor_position();
}

static void step_right() {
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
    record_hide_cursor();
    step_right();
    record_show_cursor();
}

void cursor_left() {
    record_hide_cursor();
    step_left();
    record_show_cursor();
}

void cursor_up() {
    record_hide_cursor();
    if (cursor.cursor_line > 0) {
        --cursor.cursor_line;
        if (cursor.cursor_line < cursor.top_line) {
            // The former last text row moves into the status row, and the
            // status row below the window, where a later scroll up would
            // bring it back: blank both.
            record_scroll_text_area(0);
            --cursor.top_line;
            record_draw_line(cursor.top_line, 0);
            record_clear_row(text_window.text_rows);
            record_clear_row(static_cast<int16_t>(text_window.text_rows + 1));
        }
    }
    finish_move();
}

void cursor_down() {
    extend_layout(static_cast<int16_t>(cursor.top_line + text_window.text_rows + 1));
    record_hide_cursor();
    if (cursor.cursor_line < line_table.line_count - 1) {
        ++cursor.cursor_line;
        if (cursor.cursor_line >= cursor.top_line + text_window.text_rows) {
            record_scroll_text_area(1);
            ++cursor.top_line;
            int16_t bottom = static_cast<int16_t>(text_window.text_rows - 1);
            record_draw_line(static_cast<int16_t>(cursor.top_line + bottom), bottom);
        }
    }
    finish_move();
}

void page_up() {
    int16_t row = static_cast<int16_t>(cursor.cursor_line - cursor.top_line);
    record_hide_cursor();
    if (cursor.top_line > 0) {
        cursor.top_line = static_cast<int16_t>(cursor.top_line - text_window.text_rows);
        if (cursor.top_line < 0) cursor.top_line = 0;
        cursor.cursor_line = static_cast<int16_t>(cursor.top_line + row);
        if (cursor.cursor_line < 0) cursor.cursor_line = 0;
        record_redraw_rows(REDRAW_ALL);
    }
    finish_move();
}

void page_down() {
    int16_t row = static_cast<int16_t>(cursor.cursor_line - cursor.top_line);
    extend_layout(static_cast<int16_t>(cursor.top_line + 3 * text_window.text_rows));
    record_hide_cursor();
    int16_t last_top = static_cast<int16_t>(line_table.line_count - text_window.text_rows);
    if (cursor.top_line < last_top) {
        cursor.top_line = static_cast<int16_t>(cursor.top_line + text_window.text_rows);
        if (cursor.top_line > last_top) cursor.top_line = last_top;
        cursor.cursor_line = static_cast<int16_t>(cursor.top_line + row);
        if (cursor.cursor_line > line_table.line_count - 1)
            cursor.cursor_line = static_cast<int16_t>(line_table.line_count - 1);
        record_redraw_rows(REDRAW_ALL);
    }
    finish_move();
}

void line_home() {
    record_hide_cursor();
    cursor.cursor_col = 0;
    finish_move();
}

void line_end() {
    record_hide_cursor();
    cursor.cursor_col = line_table.line_chars[cursor.cursor_line];
    finish_move();
}

void text_top() {
    record_hide_cursor();
    cursor.cursor_line = 0;
    cursor.cursor_col = 0;
    cursor.top_line = 0;
    record_redraw_rows(REDRAW_ALL);
    finish_move();
}

void text_end() {
    record_hide_cursor();
    extend_layout(LAST_LINE_INDEX);
    cursor.cursor_col = 0;
    cursor.cursor_line = static_cast<int16_t>(line_table.line_count - 1);
    cursor.top_line = static_cast<int16_t>(cursor.cursor_line - text_window.text_rows + 1);
    if (cursor.top_line < 0) cursor.top_line = 0;
    record_redraw_rows(REDRAW_ALL);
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
    if (line >= top + text_window.text_rows) top = static_cast<int16_t>(line - text_window.text_rows + 1);
    if (top != cursor.top_line) {
        cursor.top_line = top;
        extend_layout(static_cast<int16_t>(top + text_window.text_rows + 1));
        record_redraw_rows(REDRAW_ALL);
    }
}

// Lays out display lines until one starts past offset, or the text or the
// table ends: so far place_cursor_at looks, and no further, so that an undo
// near the top of a long text does not lay out all of it.
static void extend_layout_past(uint16_t offset) {
    constexpr int16_t LINES_AT_A_TIME = 32;
    for (;;) {
        const int16_t last = line_table.layout_valid_to;
        if (last >= LAST_LINE_INDEX || line_table.line_start[last] > offset) return;
        extend_layout(static_cast<int16_t>(last + LINES_AT_A_TIME));
        // The text ends on that line.
        if (line_table.layout_valid_to == last) return;
    }
}

void move_cursor_to(uint16_t offset) {
    record_hide_cursor();
    extend_layout_past(offset);
    place_cursor_at(offset);
    finish_move();
}
