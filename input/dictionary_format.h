// The dictionary files as the editor reads them and the dictionary tools
// write and check them: their limits, the index record, and the character
// codes of the lines. Needs nothing else, so that the tools need no core.
#pragma once

#include <cstdint>

#include "platform/jis_codes.h"  // sjis_to_jis, jis_to_sjis for the lines' codes

// ---- Limits ----------------------------------------------------------------

// Bytes of jisyo.dic one index range may hold: the window the editor reads a
// range into. A build for measuring may give a larger window (never the
// editor itself).
#ifndef MIV_WINDOW_SIZE
#define MIV_WINDOW_SIZE 26624
#endif
constexpr uint32_t WINDOW_SIZE = MIV_WINDOW_SIZE;
constexpr int INDEX_CAPACITY = 100;   // index records the editor reads, the closing one included
constexpr int DICT_LINE_SIZE = 1024;  // a line with its line end is shorter

// ---- The index: jisyo.idx --------------------------------------------------

// One record a range: the first character of the range's readings, then the
// offset in jisyo.dic where the range begins, both little-endian. A last,
// closing record with CLOSING_CHAR gives the end of the last range.
constexpr int INDEX_RECORD_SIZE = 6;
constexpr uint16_t CLOSING_CHAR = 0x0000;  // no reading begins with it

struct IndexRecord {
    uint16_t first_char;    // first byte * 256 + second byte
    uint32_t range_offset;  // where its range begins in jisyo.dic
};

inline IndexRecord decode_index_record(const uint8_t raw[INDEX_RECORD_SIZE]) {
    return {static_cast<uint16_t>(raw[0] | raw[1] << 8),
            static_cast<uint32_t>(raw[2]) | static_cast<uint32_t>(raw[3]) << 8 |
                static_cast<uint32_t>(raw[4]) << 16 | static_cast<uint32_t>(raw[5]) << 24};
}

inline void encode_index_record(IndexRecord record, uint8_t raw[INDEX_RECORD_SIZE]) {
    raw[0] = static_cast<uint8_t>(record.first_char & 0xFF);  // the character's second byte first
    raw[1] = static_cast<uint8_t>(record.first_char >> 8);
    for (int i = 0; i < 4; ++i) raw[2 + i] = static_cast<uint8_t>((record.range_offset >> (8 * i)) & 0xFF);
}
