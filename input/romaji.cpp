// The romaji table and its lookup.
#include "display/config.h"
#include "input/input.h"

// One row per key: the key in capitals (or one digit or symbol) and its kana
// in Shift-JIS. No key is the beginning of another, so a lookup can tell a
// finished key from one still being typed.
constexpr RomajiEntry ROMAJI_TABLE[ROMAJI_ENTRY_COUNT] = {
    {"A", "\x82\xA0"},            // あ
    {"LA", "\x82\x9F"},           // ぁ
    {"I", "\x82\xA2"},            // い
    {"LI", "\x82\xA1"},           // ぃ
    {"U", "\x82\xA4"},            // う
    {"LU", "\x82\xA3"},           // ぅ
    {"E", "\x82\xA6"},            // え
    {"LE", "\x82\xA5"},           // ぇ
    {"O", "\x82\xA8"},            // お
    {"LO", "\x82\xA7"},           // ぉ
    {"KA", "\x82\xA9"},           // か
    {"GA", "\x82\xAA"},           // が
    {"KI", "\x82\xAB"},           // き
    {"GI", "\x82\xAC"},           // ぎ
    {"KU", "\x82\xAD"},           // く
    {"GU", "\x82\xAE"},           // ぐ
    {"KE", "\x82\xAF"},           // け
    {"GE", "\x82\xB0"},           // げ
    {"KO", "\x82\xB1"},           // こ
    {"GO", "\x82\xB2"},           // ご
    {"SA", "\x82\xB3"},           // さ
    {"ZA", "\x82\xB4"},           // ざ
    {"SI", "\x82\xB5"},           // し
    {"ZI", "\x82\xB6"},           // じ
    {"SU", "\x82\xB7"},           // す
    {"ZU", "\x82\xB8"},           // ず
    {"SE", "\x82\xB9"},           // せ
    {"ZE", "\x82\xBA"},           // ぜ
    {"SO", "\x82\xBB"},           // そ
    {"ZO", "\x82\xBC"},           // ぞ
    {"JA", "\x82\xB6\x82\xE1"},   // じゃ
    {"JI", "\x82\xB6"},           // じ
    {"JU", "\x82\xB6\x82\xE3"},   // じゅ
    {"JE", "\x82\xB6\x82\xA5"},   // じぇ
    {"JO", "\x82\xB6\x82\xE5"},   // じょ
    {"TA", "\x82\xBD"},           // た
    {"DA", "\x82\xBE"},           // だ
    {"TI", "\x82\xBF"},           // ち
    {"CHI", "\x82\xBF"},          // ち
    {"DI", "\x82\xC0"},           // ぢ
    {"TU", "\x82\xC2"},           // つ
    {"TSU", "\x82\xC2"},          // つ
    {"DU", "\x82\xC3"},           // づ
    {"TE", "\x82\xC4"},           // て
    {"DE", "\x82\xC5"},           // で
    {"TO", "\x82\xC6"},           // と
    {"DO", "\x82\xC7"},           // ど
    {"NA", "\x82\xC8"},           // な
    {"NI", "\x82\xC9"},           // に
    {"NU", "\x82\xCA"},           // ぬ
    {"NE", "\x82\xCB"},           // ね
    {"NO", "\x82\xCC"},           // の
    {"HA", "\x82\xCD"},           // は
    {"HI", "\x82\xD0"},           // ひ
    {"HU", "\x82\xD3"},           // ふ
    {"HE", "\x82\xD6"},           // へ
    {"HO", "\x82\xD9"},           // ほ
    {"FA", "\x82\xD3\x82\x9F"},   // ふぁ
    {"FI", "\x82\xD3\x82\xA1"},   // ふぃ
    {"FU", "\x82\xD3"},           // ふ
    {"FE", "\x82\xD3\x82\xA5"},   // ふぇ
    {"FO", "\x82\xD3\x82\xA7"},   // ふぉ
    {"BA", "\x82\xCE"},           // ば
    {"BI", "\x82\xD1"},           // び
    {"BU", "\x82\xD4"},           // ぶ
    {"BE", "\x82\xD7"},           // べ
    {"BO", "\x82\xDA"},           // ぼ
    {"PA", "\x82\xCF"},           // ぱ
    {"PI", "\x82\xD2"},           // ぴ
    {"PU", "\x82\xD5"},           // ぷ
    {"PE", "\x82\xD8"},           // ぺ
    {"PO", "\x82\xDB"},           // ぽ
    {"MA", "\x82\xDC"},           // ま
    {"MI", "\x82\xDD"},           // み
    {"MU", "\x82\xDE"},           // む
    {"ME", "\x82\xDF"},           // め
    {"MO", "\x82\xE0"},           // も
    {"YA", "\x82\xE2"},           // や
    {"YU", "\x82\xE4"},           // ゆ
    {"YO", "\x82\xE6"},           // よ
    {"RA", "\x82\xE7"},           // ら
    {"RI", "\x82\xE8"},           // り
    {"RU", "\x82\xE9"},           // る
    {"RE", "\x82\xEA"},           // れ
    {"RO", "\x82\xEB"},           // ろ
    {"LTU", "\x82\xC1"},          // っ
    {"WA", "\x82\xED"},           // わ
    {"WI", "\x82\xA4\x82\xA1"},   // うぃ
    {"WE", "\x82\xA4\x82\xA5"},   // うぇ
    {"WO", "\x82\xF0"},           // を
    {"NN", "\x82\xF1"},           // ん
    {"KYA", "\x82\xAB\x82\xE1"},  // きゃ
    {"GYA", "\x82\xAC\x82\xE1"},  // ぎゃ
    {"KYI", "\x82\xAB\x82\xA1"},  // きぃ
    {"GYI", "\x82\xAC\x82\xA1"},  // ぎぃ
    {"KYU", "\x82\xAB\x82\xE3"},  // きゅ
    {"GYU", "\x82\xAC\x82\xE3"},  // ぎゅ
    {"KYE", "\x82\xAB\x82\xA5"},  // きぇ
    {"GYE", "\x82\xAC\x82\xA5"},  // ぎぇ
    {"KYO", "\x82\xAB\x82\xE5"},  // きょ
    {"GYO", "\x82\xAC\x82\xE5"},  // ぎょ
    {"SYA", "\x82\xB5\x82\xE1"},  // しゃ
    {"JYA", "\x82\xB6\x82\xE1"},  // じゃ
    {"SYI", "\x82\xB5\x82\xA1"},  // しぃ
    {"JYI", "\x82\xB6\x82\xA1"},  // じぃ
    {"SYU", "\x82\xB5\x82\xE3"},  // しゅ
    {"JYU", "\x82\xB6\x82\xE3"},  // じゅ
    {"SYE", "\x82\xB5\x82\xA5"},  // しぇ
    {"JYE", "\x82\xB6\x82\xA5"},  // じぇ
    {"SYO", "\x82\xB5\x82\xE5"},  // しょ
    {"JYO", "\x82\xB6\x82\xE5"},  // じょ
    {"SHA", "\x82\xB5\x82\xE1"},  // しゃ
    {"JHA", "\x82\xB6\x82\xE1"},  // じゃ
    {"SHI", "\x82\xB5"},          // し
    {"JHI", "\x82\xB6"},          // じ
    {"SHU", "\x82\xB5\x82\xE3"},  // しゅ
    {"JHU", "\x82\xB6\x82\xE3"},  // じゅ
    {"SHE", "\x82\xB5\x82\xA5"},  // しぇ
    {"JHE", "\x82\xB6\x82\xA5"},  // じぇ
    {"SHO", "\x82\xB5\x82\xE5"},  // しょ
    {"JHO", "\x82\xB6\x82\xE5"},  // じょ
    {"TYA", "\x82\xBF\x82\xE1"},  // ちゃ
    {"DYA", "\x82\xC0\x82\xE1"},  // ぢゃ
    {"TYI", "\x82\xBF\x82\xA1"},  // ちぃ
    {"DYI", "\x82\xC0\x82\xA1"},  // ぢぃ
    {"TYU", "\x82\xBF\x82\xE3"},  // ちゅ
    {"DYU", "\x82\xC0\x82\xE3"},  // ぢゅ
    {"TYE", "\x82\xBF\x82\xA5"},  // ちぇ
    {"DYE", "\x82\xC0\x82\xA5"},  // ぢぇ
    {"TYO", "\x82\xBF\x82\xE5"},  // ちょ
    {"DYO", "\x82\xC0\x82\xE5"},  // ぢょ
    {"CYA", "\x82\xBF\x82\xE1"},  // ちゃ
    {"CYI", "\x82\xBF\x82\xA1"},  // ちぃ
    {"CYU", "\x82\xBF\x82\xE3"},  // ちゅ
    {"CYE", "\x82\xBF\x82\xA5"},  // ちぇ
    {"CYO", "\x82\xBF\x82\xE5"},  // ちょ
    {"CHA", "\x82\xBF\x82\xE1"},  // ちゃ
    {"CHU", "\x82\xBF\x82\xE3"},  // ちゅ
    {"CHE", "\x82\xBF\x82\xA5"},  // ちぇ
    {"CHO", "\x82\xBF\x82\xE5"},  // ちょ
    {"THA", "\x82\xC4\x82\xE1"},  // てゃ
    {"DHA", "\x82\xC5\x82\xE1"},  // でゃ
    {"THI", "\x82\xC4\x82\xA1"},  // てぃ
    {"DHI", "\x82\xC5\x82\xA1"},  // でぃ
    {"THU", "\x82\xC4\x82\xE3"},  // てゅ
    {"DHU", "\x82\xC5\x82\xE3"},  // でゅ
    {"THE", "\x82\xC4\x82\xA5"},  // てぇ
    {"DHE", "\x82\xC5\x82\xA5"},  // でぇ
    {"THO", "\x82\xC4\x82\xE5"},  // てょ
    {"DHO", "\x82\xC5\x82\xE5"},  // でょ
    {"NYA", "\x82\xC9\x82\xE1"},  // にゃ
    {"NYI", "\x82\xC9\x82\xA1"},  // にぃ
    {"NYU", "\x82\xC9\x82\xE3"},  // にゅ
    {"NYE", "\x82\xC9\x82\xA5"},  // にぇ
    {"NYO", "\x82\xC9\x82\xE5"},  // にょ
    {"PYA", "\x82\xD2\x82\xE1"},  // ぴゃ
    {"PYI", "\x82\xD2\x82\xA1"},  // ぴぃ
    {"PYU", "\x82\xD2\x82\xE3"},  // ぴゅ
    {"PYE", "\x82\xD2\x82\xA5"},  // ぴぇ
    {"PYO", "\x82\xD2\x82\xE5"},  // ぴょ
    {"BYA", "\x82\xD1\x82\xE1"},  // びゃ
    {"BYI", "\x82\xD1\x82\xA1"},  // びぃ
    {"BYU", "\x82\xD1\x82\xE3"},  // びゅ
    {"BYE", "\x82\xD1\x82\xA5"},  // びぇ
    {"BYO", "\x82\xD1\x82\xE5"},  // びょ
    {"HYA", "\x82\xD0\x82\xE1"},  // ひゃ
    {"HYI", "\x82\xD0\x82\xA1"},  // ひぃ
    {"HYU", "\x82\xD0\x82\xE3"},  // ひゅ
    {"HYE", "\x82\xD0\x82\xA5"},  // ひぇ
    {"HYO", "\x82\xD0\x82\xE5"},  // ひょ
    {"FYA", "\x82\xD3\x82\xE1"},  // ふゃ
    {"FYI", "\x82\xD3\x82\xA1"},  // ふぃ
    {"FYU", "\x82\xD3\x82\xE3"},  // ふゅ
    {"FYE", "\x82\xD3\x82\xA5"},  // ふぇ
    {"FYO", "\x82\xD3\x82\xE5"},  // ふょ
    {"MYA", "\x82\xDD\x82\xE1"},  // みゃ
    {"MYI", "\x82\xDD\x82\xA1"},  // みぃ
    {"MYU", "\x82\xDD\x82\xE3"},  // みゅ
    {"MYE", "\x82\xDD\x82\xA5"},  // みぇ
    {"MYO", "\x82\xDD\x82\xE5"},  // みょ
    {"RYA", "\x82\xE8\x82\xE1"},  // りゃ
    {"RYI", "\x82\xE8\x82\xA1"},  // りぃ
    {"RYU", "\x82\xE8\x82\xE3"},  // りゅ
    {"RYE", "\x82\xE8\x82\xA5"},  // りぇ
    {"RYO", "\x82\xE8\x82\xE5"},  // りょ
    // The V keys: the disk builds spell them with the hiragana form of vu
    // (0x82F2, which the katakana swap turns into ヴ); the memory builds with
    // "・" (0x8145), which the swap leaves alone.
    {"VA", RESIDENT_FONT ? "\x81\x45\x82\x9F" : "\x82\xF2\x82\x9F"},   // ・ぁ / ゔぁ
    {"VI", RESIDENT_FONT ? "\x81\x45\x82\xA1" : "\x82\xF2\x82\xA1"},   // ・ぃ / ゔぃ
    {"VU", RESIDENT_FONT ? "\x81\x45" : "\x82\xF2"},                   // ・ / ゔ
    {"VE", RESIDENT_FONT ? "\x81\x45\x82\xA5" : "\x82\xF2\x82\xA5"},   // ・ぇ / ゔぇ
    {"VO", RESIDENT_FONT ? "\x81\x45\x82\xA7" : "\x82\xF2\x82\xA7"},   // ・ぉ / ゔぉ
    {"VYU", RESIDENT_FONT ? "\x81\x45\x82\xE3" : "\x82\xF2\x82\xE3"},  // ・ゅ / ゔゅ
    // Digits and symbols.
    {",", "\x81\x41"},   // 、
    {".", "\x81\x42"},   // 。
    {"-", "\x81\x5B"},   // ー
    {"[", "\x81\x75"},   // 「
    {"]", "\x81\x76"},   // 」
    {"\\", "\x81\x8F"},  // ￥
    {"~", "\x81\x60"},   // ～
    {"`", "\x81\x45"},   // ・
    {"0", "\x82\x4F"},   // ０
    {"1", "\x82\x50"},   // １
    {"2", "\x82\x51"},   // ２
    {"3", "\x82\x52"},   // ３
    {"4", "\x82\x53"},   // ４
    {"5", "\x82\x54"},   // ５
    {"6", "\x82\x55"},   // ６
    {"7", "\x82\x56"},   // ７
    {"8", "\x82\x57"},   // ８
    {"9", "\x82\x58"},   // ９
    {"+", "\x81\x7B"},   // ＋
    {"/", "\x81\x80"},   // ÷
    {"=", "\x81\x81"},   // ＝
    {"*", "\x81\x7E"},   // ×
    {"!", "\x81\x49"},   // ！
    {"\"", "\x81\x68"},  // ”
    {"#", "\x81\x94"},   // ＃
    {"$", "\x81\x90"},   // ＄
    {"%", "\x81\x93"},   // ％
    {"&", "\x81\x95"},   // ＆
    {"'", "\x81\x66"},   // ’
    {"(", "\x81\x69"},   // （
    {")", "\x81\x6A"},   // ）
    {";", "\x81\x47"},   // ；
    {":", "\x81\x46"},   // ：
    {"<", "\x81\x83"},   // ＜
    {">", "\x81\x84"},   // ＞
    {"?", "\x81\x48"},   // ？
    {"@", "\x81\x97"},   // ＠
    {"{", "\x81\x6F"},   // ｛
    {"}", "\x81\x70"},   // ｝
    {"_", "\x81\x51"},   // ＿
    {"^", "\x81\x4F"},   // ＾
};

namespace {

constexpr bool every_row_filled() {
    for (const RomajiEntry& e : ROMAJI_TABLE)
        if (e.key == nullptr || e.kana == nullptr || e.key[0] == '\0' || e.kana[0] == '\0') return false;
    return true;
}
static_assert(every_row_filled(), "ROMAJI_TABLE has fewer rows than ROMAJI_ENTRY_COUNT");

char to_capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The rows by the first character of their keys, in table order within
// each: a lookup reads only the rows whose key begins as the romaji do.
struct RomajiIndex {
    uint16_t rows[ROMAJI_ENTRY_COUNT];  // row numbers, grouped by first character
    uint16_t first[257];                // rows[first[c]] ... rows[first[c + 1] - 1] begin with c
};
constexpr RomajiIndex ROMAJI_INDEX = [] {
    RomajiIndex index = {};
    uint16_t n = 0;
    for (int c = 0; c < 256; ++c) {
        index.first[c] = n;
        for (uint16_t row = 0; row < ROMAJI_ENTRY_COUNT; ++row)
            if (static_cast<uint8_t>(ROMAJI_TABLE[row].key[0]) == c) index.rows[n++] = row;
    }
    index.first[256] = n;
    return index;
}();
static_assert(ROMAJI_INDEX.first[256] == ROMAJI_ENTRY_COUNT);

}  // namespace

RomajiLookup lookup_romaji(const char* romaji) {
    // Every key begins with nothing typed.
    if (romaji[0] == '\0') return {RomajiOutcome::incomplete, nullptr};
    const uint8_t c = static_cast<uint8_t>(to_capital(romaji[0]));
    bool begins_a_key = false;
    for (uint16_t k = ROMAJI_INDEX.first[c]; k < ROMAJI_INDEX.first[c + 1]; ++k) {
        const RomajiEntry& entry = ROMAJI_TABLE[ROMAJI_INDEX.rows[k]];
        int i = 0;
        while (romaji[i] != '\0' && entry.key[i] != '\0' && to_capital(romaji[i]) == entry.key[i]) ++i;
        if (romaji[i] != '\0') continue;  // the romaji go beyond this key or differ from it
        if (entry.key[i] == '\0') return {RomajiOutcome::kana, entry.kana};
        begins_a_key = true;
    }
    return {begins_a_key ? RomajiOutcome::incomplete : RomajiOutcome::no_entry, nullptr};
}
