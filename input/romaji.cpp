// The romaji table. (Being written.)
#include "input/input.h"

const RomajiEntry ROMAJI_TABLE[ROMAJI_ENTRY_COUNT] = {};

RomajiLookup lookup_romaji(const char*) { return {RomajiOutcome::no_entry, nullptr}; }
