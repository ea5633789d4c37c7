// Kana-kanji conversion and learning. (Being written.)
#include "input/input.h"

uint8_t convert_reading() { return 0x1B; }
const char* next_candidate(const char*, int16_t) { return nullptr; }
void learn_candidate(const char*) {}
void write_back_line(uint16_t) {}
void reset_input() {}
