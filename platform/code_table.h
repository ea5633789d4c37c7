// The tables between the held Shift-JIS codes and Unicode, made during the
// build from the C library's converters (tools/codetable). The text store
// reads and writes documents by them and the terminal shows the screen's
// characters by them, so both agree on every code; they need nothing else.
// Beside them, the columns of every character as the C library counts them,
// so that the program loads no locale to ask.
#pragma once

#include <cstddef>
#include <cstdint>

// JIS X 0208's 6,879 characters and the three kana codes of the katakana swap.
constexpr int CODE_TABLE_CODES = 6882;
// The codes whose character Windows files write differently (〜 and ～ ...).
constexpr size_t CODE_TABLE_AMBIGUOUS_COUNT = 6;
// Windows' Shift-JIS (code page 932) also has NEC's row 13 (①, Ⅰ, ㈱, ㍉),
// the NEC-selected IBM extensions (rows 89 to 92) and the IBM extensions at
// lead bytes 0xFA to 0xFC (髙, 﨑, ⅰ), which the last hold in this table.
constexpr uint8_t CODE_TABLE_IBM_FIRST_LEAD = 0xFA;
constexpr int CODE_TABLE_IBM_LEADS = 3;
constexpr int TRAILS_PER_LEAD = 188;  // 0x40 to 0x7E and 0x80 to 0xFC

struct AmbiguousCode {
    uint16_t sjis;
    uint16_t jis_form;      // the character of JIS X 0208's own mapping
    uint16_t windows_form;  // the character Windows (code page 932) uses
};

struct UnicodeCode {
    uint16_t unicode;
    uint16_t sjis;
};

// A character of JIS X 0213 (one code point, or a letter and a mark) for a
// code the tables above leave empty; shown on the screen, never written.
struct ShownCode {
    uint16_t code;  // as the screen notes it: the JIS code, or from lead 0xF0 on the Shift-JIS code
    uint32_t unicode;
    uint32_t mark;  // a combining mark after it, or 0
};

// NEC's row 13 and the NEC-selected IBM rows 89 to 92, by JIS row.
constexpr bool is_windows_row(int jis_row) { return jis_row == 0x2D || (jis_row >= 0x79 && jis_row <= 0x7C); }

// The place of a trail byte among a lead byte's 188; -1 for none.
constexpr int trail_index(uint8_t trail) {
    return trail >= 0x40 && trail <= 0x7E ? trail - 0x40 : trail >= 0x80 && trail <= 0xFC ? trail - 0x41 : -1;
}

// The user-defined area, lead bytes 0xF0 to 0xF9, which no character set
// fills: a UTF-8 document holds its characters without any Shift-JIS code
// there, one code for each (see text/text.h).
constexpr uint8_t USER_AREA_FIRST_LEAD = 0xF0;
constexpr int USER_AREA_LEADS = 10;
constexpr int USER_AREA_CODES = USER_AREA_LEADS * TRAILS_PER_LEAD;  // 1,880

// The place of a code in the user-defined area, -1 outside it.
constexpr int user_area_index(uint16_t sjis) {
    int lead = sjis >> 8;
    int trail = trail_index(static_cast<uint8_t>(sjis & 0xFF));
    if (lead < USER_AREA_FIRST_LEAD || lead >= USER_AREA_FIRST_LEAD + USER_AREA_LEADS || trail < 0) return -1;
    return (lead - USER_AREA_FIRST_LEAD) * TRAILS_PER_LEAD + trail;
}

constexpr uint16_t user_area_code(int index) {
    int trail = index % TRAILS_PER_LEAD;
    return static_cast<uint16_t>((USER_AREA_FIRST_LEAD + index / TRAILS_PER_LEAD) << 8 |
                                 (trail < 0x3F ? 0x40 + trail : 0x41 + trail));
}

// By JIS row and cell: (row - 0x21) * 94 + (cell - 0x21); 0 where no
// character. JIS X 0208's, the three kana, and Windows' rows 13 and 89-92.
extern const uint16_t CODE_TABLE_UNICODE[94 * 94];
// The IBM extensions: (lead - 0xFA) * 188 + trail_index (trail); 0 where none.
extern const uint16_t CODE_TABLE_IBM[CODE_TABLE_IBM_LEADS * TRAILS_PER_LEAD];
extern const AmbiguousCode CODE_TABLE_AMBIGUOUS[CODE_TABLE_AMBIGUOUS_COUNT];
// Every character a document can hold by these tables, with both forms of
// the ambiguous codes, sorted by unicode: the code Windows writes it with
// where it has several (Ⅰ is 0x8754, not 0xFA4A).
extern const UnicodeCode CODE_TABLE_BY_UNICODE[];
extern const size_t CODE_TABLE_BY_UNICODE_COUNT;
// Which of CODE_TABLE_AMBIGUOUS a Shift-JIS code is, -1 for none.
inline int ambiguous_code_index(uint16_t sjis) {
    for (size_t k = 0; k < CODE_TABLE_AMBIGUOUS_COUNT; ++k)
        if (CODE_TABLE_AMBIGUOUS[k].sjis == sjis) return static_cast<int>(k);
    return -1;
}
// Sorted by code.
extern const ShownCode CODE_TABLE_SHOWN[];
extern const size_t CODE_TABLE_SHOWN_COUNT;

// The first code point past Unicode: it and all after it take no columns.
constexpr uint32_t CODE_POINT_END = 0x110000;

// Code points from first up to the next run's first, which wcwidth (in the C
// library's C.UTF-8 locale) gives the same columns: -1 for a control or no
// character, 0 for a combining mark or an invisible one, else 1 or 2.
struct ColumnsRun {
    uint32_t first;
    int8_t columns;
};
// Sorted by first, from 0; the last run goes on past CODE_POINT_END.
extern const ColumnsRun CODE_TABLE_COLUMNS[];
extern const size_t CODE_TABLE_COLUMNS_COUNT;

// The columns wcwidth gives code, found among the runs by halving.
inline int code_columns(uint32_t code) {
    size_t low = 0, high = CODE_TABLE_COLUMNS_COUNT;  // the run is in [low, high)
    while (high - low > 1) {
        size_t middle = low + (high - low) / 2;
        if (CODE_TABLE_COLUMNS[middle].first <= code)
            low = middle;
        else
            high = middle;
    }
    return CODE_TABLE_COLUMNS[low].columns;
}

// Writes the UTF-8 bytes of code (at most four) to out; their count.
inline uint32_t encode_utf8(uint32_t code, uint8_t* out) {
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | code >> 6);
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | code >> 12);
        out[1] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | code >> 18);
    out[1] = static_cast<uint8_t>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 4;
}
