// The cursor and the view. (Being written.)
#include "text/text.h"

CursorState cursor = {};

int16_t cursor_pixel_x() { return 0; }
void update_cursor_position() {}
void set_cursor(int16_t, int16_t) {}
void step_right() {}
void step_left() {}
void cursor_right() {}
void cursor_left() {}
void cursor_up() {}
void cursor_down() {}
void page_up() {}
void page_down() {}
void line_home() {}
void line_end() {}
void text_top() {}
void text_end() {}
