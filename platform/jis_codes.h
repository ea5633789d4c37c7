// Shift-JIS and JIS X 0208 codes of full-width characters, and the
// conversion between them: the font, the cell records, the dictionary and its
// tools all number characters so. Needs nothing else.
#pragma once

#include <cstdint>

// Shift-JIS full-width code (first byte * 256 + second) to JIS X 0208
// (row byte * 256 + cell byte, each from 0x21). The user-defined area from
// lead byte 0xF0 has no JIS code and comes back as it is.
inline uint16_t sjis_to_jis(uint16_t code) {
    uint8_t s1 = static_cast<uint8_t>(code >> 8);
    uint8_t s2 = static_cast<uint8_t>(code & 0xFF);
    if (s1 >= 0xF0) return code;
    uint8_t r = static_cast<uint8_t>(s1 < 0xA0 ? s1 - 0x70 : s1 - 0xB0);
    r = static_cast<uint8_t>(r * 2);
    if (s2 >= 0x80) s2 = static_cast<uint8_t>(s2 - 1);
    if (s2 >= 0x9E)
        s2 = static_cast<uint8_t>(s2 - 0x5E);
    else
        r = static_cast<uint8_t>(r - 1);
    return static_cast<uint16_t>((r << 8) | static_cast<uint8_t>(s2 - 0x1F));
}

inline uint16_t jis_to_sjis(uint16_t code) {
    uint8_t row = static_cast<uint8_t>(code >> 8);
    uint8_t cell = static_cast<uint8_t>(code & 0xFF);
    uint8_t t;
    if (row & 1) {
        t = static_cast<uint8_t>(cell + 0x1F);
        if (t >= 0x7F) t = static_cast<uint8_t>(t + 1);
    } else {
        t = static_cast<uint8_t>(cell + 0x7E);
    }
    uint8_t s1 = static_cast<uint8_t>((row - 0x21) / 2 + 0x81);
    if (s1 >= 0xA0) s1 = static_cast<uint8_t>(s1 + 0x40);
    return static_cast<uint16_t>((s1 << 8) | t);
}
