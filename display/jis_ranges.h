// The kanji font's range table: which JIS X 0208 codes have a glyph record
// in font.16 and font.14, and which record. The editor's font reader and the
// font builder both number records by it; it needs nothing else.
#pragma once

#include <cstdint>

struct JisRange {
    uint16_t first_code;    // JIS code of the range's first character
    uint16_t first_record;  // its record number in the font file
};

// Ranges of JIS X 0208 that hold characters, each with the record number of
// its first code; the records of a range run up to the next range's first.
constexpr int JIS_RANGE_COUNT = 18;
constexpr JisRange JIS_RANGES[JIS_RANGE_COUNT] = {
    {0x2121, 0},     // row 1 and row 2 up to 0x222E: punctuation, symbols
    {0x223A, 108},   // 0x223A ... 0x2241
    {0x224A, 116},   // 0x224A ... 0x2250
    {0x225C, 123},   // 0x225C ... 0x226A
    {0x2272, 138},   // 0x2272 ... 0x2279
    {0x227E, 146},   // 0x227E
    {0x2330, 147},   // digits
    {0x2341, 157},   // capital Latin letters
    {0x2361, 183},   // small Latin letters
    {0x2421, 209},   // hiragana
    {0x2521, 292},   // katakana
    {0x2621, 378},   // capital Greek
    {0x2641, 402},   // small Greek
    {0x2721, 426},   // capital Cyrillic
    {0x2751, 459},   // small Cyrillic
    {0x2821, 492},   // box drawing
    {0x3021, 524},   // level-1 kanji
    {0x5021, 3489},  // level-2 kanji, open-ended
};

constexpr int JIS_CELLS_PER_ROW = 94;
// Records of a whole font file: every code up to 0x7426, the last level-2 kanji.
constexpr int FONT_RECORD_COUNT = 6879;
