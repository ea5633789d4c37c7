// The kanji font. (Being written.)
#include "display/display.h"

const JisRange JIS_RANGES[JIS_RANGE_COUNT] = {};
uint8_t glyph_buffer[GLYPH_RECORD_SIZE] = {};
uint32_t glyph_file_reads = 0;

void open_font() {}
void close_font() {}
int16_t jis_to_glyph_index(uint16_t) { return -1; }
void draw_glyph(uint16_t, int16_t, int16_t) {}
void blit_glyph(uint16_t) {}
