// The text buffer and its layout into display lines. (Being written.)
#include "text/text.h"

TextBuffer text_buffer = {};
LineTable line_table = {};

bool is_sjis_lead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
LineLayout layout_line(uint16_t start) { return {start, 0}; }
void extend_layout(int16_t) {}
void set_text_length(uint16_t n) { text_buffer.text_length = static_cast<uint16_t>(n + 2); }
void clear_text() { set_text_length(0); }
uint16_t count_chars(const char*) { return 0; }
uint16_t cursor_byte_offset() { return 0; }
void reset_text_store() {}
