// Romaji-to-kana composition. (Being written.)
#include "input/input.h"

Composition composition = {};

void compose_kana(uint8_t) {}
void append_kana(const char*, char) {}
void show_preedit(const char*) {}
