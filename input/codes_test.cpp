#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/input.h"

TEST(CharacterCodes, ShiftJisAndJisConvertBothWays) {
    struct Case {
        uint16_t sjis, jis;
    } cases[] = {
        {0x82A0, 0x2422},  // あ
        {0x8340, 0x2521},  // ァ
        {0x889F, 0x3021},  // 亜
        {0xEAA4, 0x7426},  // the last level-2 kanji
        {0x8140, 0x2121},  // ideographic space
        {0x817E, 0x215F},  // × (trail byte just below 0x80)
        {0x8180, 0x2160},  // ÷ (trail byte 0x80 is skipped)
        {0x829E, 0x237E},  // last cell of an odd row
        {0x829F, 0x2421},  // first cell of an even row
        {0x9FFC, 0x5E7E},  // last lead byte below the gap
        {0xE040, 0x5F21},  // first lead byte after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sjis);
        EXPECT_EQ(sjis_to_jis(c.sjis), c.jis);
        EXPECT_EQ(jis_to_sjis(c.jis), c.sjis);
    }
    EXPECT_EQ(sjis_to_jis(0xF040), 0xF040);  // user-defined area passes unchanged
    EXPECT_EQ(sjis_to_jis(0xFCFC), 0xFCFC);
}

TEST(CharacterCodes, ToFullWidth) {
    struct Case {
        uint8_t c;
        uint16_t w;
    } cases[] = {
        {'A', 0x8260}, {'z', 0x829A},  {'5', 0x8254},  {' ', 0x8140}, {'\\', 0x818F}, {'~', 0x8160},
        {'-', 0x817C}, {0xA4, 0x8141}, {0xB1, 0xB1},   {0x7F, 0x7F},  {0x0D, 0x0D},   {0x82, 0x82},
        {'@', 0x8197}, {'"', 0x8168},  {0xDF, 0x814B}, {0x1A, 0x1A},  {0xA0, 0xA0},   {0xE0, 0xE0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(to_full_width(c.c), c.w);
    }
    // Every printable ASCII character has a full-width form.
    for (int c = 0x20; c < 0x7F; ++c) EXPECT_NE(to_full_width(static_cast<uint8_t>(c)), c) << c;
}

TEST(CharacterCodes, StringToFullWidth) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "\x82\x81\x82\x82\x82\x83"},
        {"\x82\xA9\x31", "\x82\xA9\x82\x50"},          // か1 -> か１
        {"abcdefghijklmnopqr", "abcdefghijklmnopqr"},  // 18 bytes: left alone
        {"a\x7F"
         "b",
         "\x82\x81\x7F"
         "b"},  // 0x7F carries b along
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char buffer[2 * FULL_WIDTH_INPUT_LIMIT + 1] = {};
        std::memcpy(buffer, c.in.c_str(), c.in.size() + 1);
        string_to_full_width(buffer);
        EXPECT_EQ(std::string(buffer), c.out);
    }
    char seventeen[2 * FULL_WIDTH_INPUT_LIMIT + 1] = "abcdefghijklmnopq";
    string_to_full_width(seventeen);
    EXPECT_EQ(std::strlen(seventeen), 34u);
}

TEST(CharacterCodes, ToggleKatakanaSwapsKanaRowsOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\x82\xA9\x82\xC8", "\x83\x4A\x83\x69"},  // かな -> カナ
        {"\x83\x4A\x82\xC8"
         "a",
         "\x82\xA9\x83\x69"
         "a"},  // カなa -> かナa
        {"\x81\x5B\x81\x45"
         "x",
         "\x81\x5B\x81\x45"
         "x"},                     // ー・x stay
        {"\x82\xF2", "\x83\x94"},  // hiragana vu -> ヴ
        {"\x83\x94", "\x82\xF2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        toggle_katakana(s.data(), static_cast<uint16_t>(s.size()));
        EXPECT_EQ(s, c.out);
        toggle_katakana(s.data(), static_cast<uint16_t>(s.size()));
        EXPECT_EQ(s, c.in);
    }
}
