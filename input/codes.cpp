// Character codes and width conversions. (Being written.)
#include "input/input.h"

const uint8_t FULL_WIDTH_SYMBOLS[FULL_WIDTH_SYMBOL_COUNT] = {};

uint16_t sjis_to_jis(uint16_t code) { return code; }
uint16_t jis_to_sjis(uint16_t code) { return code; }
uint16_t to_full_width(uint8_t c) { return c; }
void string_to_full_width(char*) {}
void toggle_katakana(char*, uint16_t) {}
