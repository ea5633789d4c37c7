// Row drawing, redraws, scrolling and the cursor bar. (Being written.)
#include "display/display.h"

int16_t cursor_counter = 1;
bool cursor_shown_once = false;

void draw_row(const uint8_t*, int16_t, int16_t, int16_t) {}
void draw_status(const char*) {}
void clear_row(int16_t) {}
void clear_row_from_cursor(int16_t) {}
void redraw_rows(int16_t) {}
void scroll_text_area(int16_t) {}
void show_cursor() {}
void hide_cursor() {}
void draw_cursor_bar(int16_t, int16_t, int16_t) {}
void draw_ascii_char(uint8_t, int16_t, int16_t) {}
void reset_display() {}
