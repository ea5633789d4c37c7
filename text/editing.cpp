// Editing operations and the one-line clipboard. (Being written.)
#include "text/text.h"

uint8_t line_clipboard[CLIPBOARD_SIZE] = {};
uint16_t clipboard_length = 0;

void insert_text(const char*) {}
void delete_chars(int16_t) {}
void show_limit_message() {}
void cut_line(int) {}
void paste_line() {}
