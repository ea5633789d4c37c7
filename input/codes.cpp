// Shift-JIS and JIS X 0208 codes, and half-width to full-width conversion.
#include <cstring>

#include "input/input.h"
#include "text/text.h"

// The half-width form of each row-1 symbol from Shift-JIS 0x8140 on; a space
// where the symbol has none (never found: position 0 holds the space itself).
const uint8_t FULL_WIDTH_SYMBOLS[FULL_WIDTH_SYMBOL_COUNT] = {
    0x20, 0xA4, 0xA1, 0x2C, 0x2E, 0xA5, 0x3A, 0x3B, 0x3F, 0x21,  //  0- 9
    0xDE, 0xDF, 0x20, 0x20, 0x20, 0x5E, 0x20, 0x5F, 0x20, 0x20,  // 10-19
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xB0, 0x20, 0x20,  // 20-29
    0x2F, 0x20, 0x7E, 0x20, 0x7C, 0x20, 0x20, 0x60, 0x27, 0x20,  // 30-39
    0x22, 0x28, 0x29, 0x20, 0x20, 0x5B, 0x5D, 0x7B, 0x7D, 0x20,  // 40-49
    0x20, 0x20, 0x20, 0xA2, 0xA3, 0x20, 0x20, 0x20, 0x20, 0x2B,  // 50-59
    0x2D, 0x20, 0x20, 0x20, 0x20, 0x3D, 0x20, 0x3C, 0x3E, 0x20,  // 60-69
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x5C,  // 70-79
    0x24, 0x20, 0x20, 0x25, 0x23, 0x26, 0x2A, 0x40,              // 80-87
};

uint16_t to_full_width(uint8_t c) {
    if (c < 0x1A || (c >= 0x80 && c <= 0xA0) || c >= 0xE0) return c;
    if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c + 0x821F);
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c + 0x8220);
    if (c >= '0' && c <= '9') return static_cast<uint16_t>(c + 0x821F);
    for (int k = 0; k < FULL_WIDTH_SYMBOL_COUNT; ++k)
        if (FULL_WIDTH_SYMBOLS[k] == c) return static_cast<uint16_t>(0x8140 + k);
    return c;
}

void string_to_full_width(char* s) {
    size_t n = std::strlen(s);
    if (n > static_cast<size_t>(FULL_WIDTH_INPUT_LIMIT)) return;
    char work[2 * FULL_WIDTH_INPUT_LIMIT + 1];
    size_t out = 0;
    for (size_t j = 0; j < n;) {
        uint8_t c = static_cast<uint8_t>(s[j]);
        uint16_t w = to_full_width(c);
        if (w == c) {
            // An unchanged byte carries the byte after it along: that keeps a
            // full-width character whole (and leaves the next byte as it is).
            work[out++] = s[j];
            if (j + 1 < n) work[out++] = s[j + 1];
            j += 2;
        } else {
            work[out++] = static_cast<char>(w >> 8);
            work[out++] = static_cast<char>(w & 0xFF);
            j += 1;
        }
    }
    work[out] = '\0';
    std::memcpy(s, work, out + 1);
}

void toggle_katakana(char* kana, uint16_t length) {
    for (uint16_t i = 0; i < length;) {
        uint8_t lead = static_cast<uint8_t>(kana[i]);
        if (!is_sjis_lead(lead) || i + 1 >= length) {
            ++i;
            continue;
        }
        uint16_t code = static_cast<uint16_t>((lead << 8) | static_cast<uint8_t>(kana[i + 1]));
        uint16_t jis = sjis_to_jis(code);
        uint8_t row = static_cast<uint8_t>(jis >> 8);
        if (row == 0x24 || row == 0x25) code = jis_to_sjis(static_cast<uint16_t>(jis ^ 0x0100));
        kana[i] = static_cast<char>(code >> 8);
        kana[i + 1] = static_cast<char>(code & 0xFF);
        i = static_cast<uint16_t>(i + 2);
    }
}
