// The tables between the held Shift-JIS codes and Unicode, made during the
// build from the C library's converters (tools/codetable).
#pragma once

#include <cstddef>
#include <cstdint>

// JIS X 0208's 6,879 characters and the three kana codes of the katakana swap.
constexpr int CODE_TABLE_CODES = 6882;
// The codes whose character Windows files write differently (〜 and ～ ...).
constexpr size_t CODE_TABLE_AMBIGUOUS_COUNT = 6;

struct AmbiguousCode {
    uint16_t sjis;
    uint16_t jis_form;      // the character of JIS X 0208's own mapping
    uint16_t windows_form;  // the character Windows (code page 932) uses
};

struct UnicodeCode {
    uint16_t unicode;
    uint16_t sjis;
};

// By JIS row and cell: (row - 0x21) * 94 + (cell - 0x21); 0 where no character.
extern const uint16_t CODE_TABLE_UNICODE[94 * 94];
extern const AmbiguousCode CODE_TABLE_AMBIGUOUS[CODE_TABLE_AMBIGUOUS_COUNT];
// Every character above, both forms of the ambiguous codes, sorted by unicode.
extern const UnicodeCode CODE_TABLE_BY_UNICODE[CODE_TABLE_CODES + CODE_TABLE_AMBIGUOUS_COUNT];
