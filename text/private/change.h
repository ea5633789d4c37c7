// The text store's side of the change record: its operations note here what
// the screen must do, in the words of the display operations they stand for.
#pragma once

#include <cstdint>

void record_hide_cursor();
// Brings cursor_x and cursor_y up to date (as show_cursor would) and notes
// where the bar comes back.
void record_show_cursor();
// Display line `line` into screen row `row`, as its table entries give it.
void record_draw_line(int16_t line, int16_t row);
// length bytes from offset into row; with from_cursor 1 on the cursor's row
// only from the cursor on (draw_row's flag).
void record_draw_row(uint16_t offset, uint16_t length, int16_t row, int16_t from_cursor);
void record_clear_row(int16_t row);
// redraw_rows(mode) as the view stands now; the layout is brought as far as
// that redraw reads it.
void record_redraw_rows(int16_t mode);
// scroll_text_area(direction): 0 the rows move down, 1 up.
void record_scroll_text_area(int16_t direction);
// A message for the status row (copied into the record).
void record_status(const char* text);
void record_limit_message();
// Notes a change of the text at offset, for the record and for undo:
// `removed` bytes taken out (called before they go, to copy them from
// removed_from) or `inserted` put in (called once they are in).
void record_edit(uint16_t offset, const uint8_t* removed_from, uint16_t removed, uint16_t inserted);
// Notes the display lines laid out again by the last edit.
void record_lines_laid_out(int16_t first_line, int16_t last_line);
