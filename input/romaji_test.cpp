/*
 * Checks the table that turns typed romaji into Shift-JIS kana, and the lookup over it, against a
 * second copy of the table written out here. One helper builds the expected pairs of key and kana,
 * and the first test walks them beside the real table by index, then sends each key through the
 * lookup in capitals and in small letters. The other tests look at the shape of the table, where
 * no key may be the beginning of another, and at the difference between input that may still grow
 * into a key and input that can't.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "input/input.h"
#include "test_support.h"

namespace {

// Both strings are compared byte for byte, so kana holds the encoded bytes themselves, two for
// each character, and not text to be converted later.
struct KeyCase {
    std::string key;   // capitals
    std::string kana;  // Shift-JIS
};

// Every key in table order, written out from the key chart of the composer:
// the letter keys (kana in UTF-8), the V keys of this build, then the digits
// and symbols by key byte and Shift-JIS code.
std::vector<KeyCase> expected_table() {
    // Different spellings may share a kana, as TI and CHI both give ち, but each spelling has its
    // own row. The kana stay in UTF-8 here and pass through sjis() when the cases are built.
    struct Letter {
        const char* key;
        const char* kana;
    } letters[] = {
        {"A", "あ"},     {"LA", "ぁ"},    {"I", "い"},     {"LI", "ぃ"},    {"U", "う"},     {"LU", "ぅ"},
        {"E", "え"},     {"LE", "ぇ"},    {"O", "お"},     {"LO", "ぉ"},    {"KA", "か"},    {"GA", "が"},
        {"KI", "き"},    {"GI", "ぎ"},    {"KU", "く"},    {"GU", "ぐ"},    {"KE", "け"},    {"GE", "げ"},
        {"KO", "こ"},    {"GO", "ご"},    {"SA", "さ"},    {"ZA", "ざ"},    {"SI", "し"},    {"ZI", "じ"},
        {"SU", "す"},    {"ZU", "ず"},    {"SE", "せ"},    {"ZE", "ぜ"},    {"SO", "そ"},    {"ZO", "ぞ"},
        {"JA", "じゃ"},  {"JI", "じ"},    {"JU", "じゅ"},  {"JE", "じぇ"},  {"JO", "じょ"},  {"TA", "た"},
        {"DA", "だ"},    {"TI", "ち"},    {"CHI", "ち"},   {"DI", "ぢ"},    {"TU", "つ"},    {"TSU", "つ"},
        {"DU", "づ"},    {"TE", "て"},    {"DE", "で"},    {"TO", "と"},    {"DO", "ど"},    {"NA", "な"},
        {"NI", "に"},    {"NU", "ぬ"},    {"NE", "ね"},    {"NO", "の"},    {"HA", "は"},    {"HI", "ひ"},
        {"HU", "ふ"},    {"HE", "へ"},    {"HO", "ほ"},    {"FA", "ふぁ"},  {"FI", "ふぃ"},  {"FU", "ふ"},
        {"FE", "ふぇ"},  {"FO", "ふぉ"},  {"BA", "ば"},    {"BI", "び"},    {"BU", "ぶ"},    {"BE", "べ"},
        {"BO", "ぼ"},    {"PA", "ぱ"},    {"PI", "ぴ"},    {"PU", "ぷ"},    {"PE", "ぺ"},    {"PO", "ぽ"},
        {"MA", "ま"},    {"MI", "み"},    {"MU", "む"},    {"ME", "め"},    {"MO", "も"},    {"YA", "や"},
        {"YU", "ゆ"},    {"YO", "よ"},    {"RA", "ら"},    {"RI", "り"},    {"RU", "る"},    {"RE", "れ"},
        {"RO", "ろ"},    {"LTU", "っ"},   {"WA", "わ"},    {"WI", "うぃ"},  {"WE", "うぇ"},  {"WO", "を"},
        {"NN", "ん"},    {"KYA", "きゃ"}, {"GYA", "ぎゃ"}, {"KYI", "きぃ"}, {"GYI", "ぎぃ"}, {"KYU", "きゅ"},
        {"GYU", "ぎゅ"}, {"KYE", "きぇ"}, {"GYE", "ぎぇ"}, {"KYO", "きょ"}, {"GYO", "ぎょ"}, {"SYA", "しゃ"},
        {"JYA", "じゃ"}, {"SYI", "しぃ"}, {"JYI", "じぃ"}, {"SYU", "しゅ"}, {"JYU", "じゅ"}, {"SYE", "しぇ"},
        {"JYE", "じぇ"}, {"SYO", "しょ"}, {"JYO", "じょ"}, {"SHA", "しゃ"}, {"JHA", "じゃ"}, {"SHI", "し"},
        {"JHI", "じ"},   {"SHU", "しゅ"}, {"JHU", "じゅ"}, {"SHE", "しぇ"}, {"JHE", "じぇ"}, {"SHO", "しょ"},
        {"JHO", "じょ"}, {"TYA", "ちゃ"}, {"DYA", "ぢゃ"}, {"TYI", "ちぃ"}, {"DYI", "ぢぃ"}, {"TYU", "ちゅ"},
        {"DYU", "ぢゅ"}, {"TYE", "ちぇ"}, {"DYE", "ぢぇ"}, {"TYO", "ちょ"}, {"DYO", "ぢょ"}, {"CYA", "ちゃ"},
        {"CYI", "ちぃ"}, {"CYU", "ちゅ"}, {"CYE", "ちぇ"}, {"CYO", "ちょ"}, {"CHA", "ちゃ"}, {"CHU", "ちゅ"},
        {"CHE", "ちぇ"}, {"CHO", "ちょ"}, {"THA", "てゃ"}, {"DHA", "でゃ"}, {"THI", "てぃ"}, {"DHI", "でぃ"},
        {"THU", "てゅ"}, {"DHU", "でゅ"}, {"THE", "てぇ"}, {"DHE", "でぇ"}, {"THO", "てょ"}, {"DHO", "でょ"},
        {"NYA", "にゃ"}, {"NYI", "にぃ"}, {"NYU", "にゅ"}, {"NYE", "にぇ"}, {"NYO", "にょ"}, {"PYA", "ぴゃ"},
        {"PYI", "ぴぃ"}, {"PYU", "ぴゅ"}, {"PYE", "ぴぇ"}, {"PYO", "ぴょ"}, {"BYA", "びゃ"}, {"BYI", "びぃ"},
        {"BYU", "びゅ"}, {"BYE", "びぇ"}, {"BYO", "びょ"}, {"HYA", "ひゃ"}, {"HYI", "ひぃ"}, {"HYU", "ひゅ"},
        {"HYE", "ひぇ"}, {"HYO", "ひょ"}, {"FYA", "ふゃ"}, {"FYI", "ふぃ"}, {"FYU", "ふゅ"}, {"FYE", "ふぇ"},
        {"FYO", "ふょ"}, {"MYA", "みゃ"}, {"MYI", "みぃ"}, {"MYU", "みゅ"}, {"MYE", "みぇ"}, {"MYO", "みょ"},
        {"RYA", "りゃ"}, {"RYI", "りぃ"}, {"RYU", "りゅ"}, {"RYE", "りぇ"}, {"RYO", "りょ"},
    };
    // The code is one number with the lead byte in its upper half: 0x8141 is split below into the
    // bytes 0x81 and 0x41.
    struct Symbol {
        int key;
        unsigned code;
    } symbols[] = {
        {0x2C, 0x8141},  // 、
        {0x2E, 0x8142},  // 。
        {0x2D, 0x815B},  // ー
        {0x5B, 0x8175},  // 「
        {0x5D, 0x8176},  // 」
        {0x5C, 0x818F},  // ￥
        {0x7E, 0x8160},  // ～
        {0x60, 0x8145},  // ・
        {0x30, 0x824F},  // ０
        {0x31, 0x8250},  // １
        {0x32, 0x8251},  // ２
        {0x33, 0x8252},  // ３
        {0x34, 0x8253},  // ４
        {0x35, 0x8254},  // ５
        {0x36, 0x8255},  // ６
        {0x37, 0x8256},  // ７
        {0x38, 0x8257},  // ８
        {0x39, 0x8258},  // ９
        {0x2B, 0x817B},  // ＋
        {0x2F, 0x8180},  // ÷
        {0x3D, 0x8181},  // ＝
        {0x2A, 0x817E},  // ×
        {0x21, 0x8149},  // ！
        {0x22, 0x8168},  // ”
        {0x23, 0x8194},  // ＃
        {0x24, 0x8190},  // ＄
        {0x25, 0x8193},  // ％
        {0x26, 0x8195},  // ＆
        {0x27, 0x8166},  // ’
        {0x28, 0x8169},  // （
        {0x29, 0x816A},  // ）
        {0x3B, 0x8147},  // ；
        {0x3A, 0x8146},  // ：
        {0x3C, 0x8183},  // ＜
        {0x3E, 0x8184},  // ＞
        {0x3F, 0x8148},  // ？
        {0x40, 0x8197},  // ＠
        {0x7B, 0x816F},  // ｛
        {0x7D, 0x8170},  // ｝
        {0x5F, 0x8151},  // ＿
        {0x5E, 0x814F},  // ＾
    };
    // The groups are appended in the order the table has them. As the test compares by index,
    // moving a group or a row here makes every entry it displaces fail.
    std::vector<KeyCase> cases;
    for (const Letter& l : letters) cases.push_back({l.key, sjis(l.kana)});
    // The disk builds begin the V keys with the hiragana form of vu, 0x82F2,
    // which has no Unicode mapping in CP932; the memory builds with ・.
    std::string vu = is_resident() ? sjis("・") : std::string("\x82\xF2");
    const char* v_rest[][2] = {{"VA", "ぁ"}, {"VI", "ぃ"}, {"VU", ""},
                               {"VE", "ぇ"}, {"VO", "ぉ"}, {"VYU", "ゅ"}};
    // VA is the vu character followed by a small ぁ, four bytes in all.
    for (const auto& v : v_rest) cases.push_back({v[0], vu + sjis(v[1])});
    // The key uses the count-and-character constructor in parentheses; with braces the 1 would
    // become a character of the string. The code does need braces, which make a string of its two
    // bytes.
    for (const Symbol& s : symbols)
        cases.push_back({std::string(1, static_cast<char>(s.key)),
                         std::string{static_cast<char>(s.code >> 8), static_cast<char>(s.code & 0xFF)}});
    return cases;
}

// Changes only A to Z, so digit and symbol keys come back as they were. The parameter is a copy,
// and the caller's key keeps its capitals.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

TEST(RomajiTable, EveryKeyGivesItsKanaInTableOrder) {
    std::vector<KeyCase> cases = expected_table();
    // Fatal on purpose: the loop below indexes the table by the position of the expected case, and
    // a longer expected list would read past its end.
    ASSERT_EQ(cases.size(), static_cast<size_t>(ROMAJI_ENTRY_COUNT));
    for (size_t i = 0; i < cases.size(); ++i) {
        const KeyCase& c = cases[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(std::string(ROMAJI_TABLE[i].key), c.key);
        EXPECT_EQ(std::string(ROMAJI_TABLE[i].kana), c.kana);
        // A symbol key is simply looked up twice, as it has no small form.
        for (const std::string& typed : {c.key, lower(c.key)}) {
            RomajiLookup r = lookup_romaji(typed.c_str());
            // The kana is compared only once the outcome says there is one; a failure here ends
            // the whole test, not just this key.
            ASSERT_EQ(r.outcome, RomajiOutcome::kana) << typed;
            EXPECT_EQ(std::string(r.kana), c.kana) << typed;
        }
    }
}

// Since no key begins another, a lookup can accept a key the moment it matches, without waiting
// for more letters. That is why ん is NN: a key N would also begin NA.
TEST(RomajiTable, NoKeyBeginsAnotherAndEveryBeginningIsIncomplete) {
    std::set<std::string> keys;
    for (const RomajiEntry& e : ROMAJI_TABLE) {
        // The set refuses a second insertion of the same key, which shows up as false in second.
        EXPECT_TRUE(keys.insert(e.key).second) << "duplicate key " << e.key;
        size_t n = std::strlen(e.kana);
        EXPECT_TRUE(n == 2 || n == 4) << e.key;
    }
    // For KYA the beginnings tried are K and KY. A key of one character has none and is passed
    // over.
    for (const std::string& key : keys) {
        for (size_t n = 1; n < key.size(); ++n) {
            std::string head = key.substr(0, n);
            SCOPED_TRACE(key + " begins with " + head);
            EXPECT_EQ(keys.count(head), 0u);
            EXPECT_EQ(lookup_romaji(head.c_str()).outcome, RomajiOutcome::incomplete);
            EXPECT_EQ(lookup_romaji(lower(head).c_str()).outcome, RomajiOutcome::incomplete);
        }
    }
}

TEST(RomajiTable, KeysWithoutEntries) {
    // An input is incomplete while some key still starts with it, as ts does for TSU, and Ky shows
    // that case may be mixed. It has no entry once no key can follow: kaa runs past the finished
    // key KA, and nk fails because n alone is no key. The byte 0x82 is negative where char is
    // signed, so the lookup must cope with that too.
    struct Case {
        const char* romaji;
        RomajiOutcome outcome;
    } cases[] = {
        {"q", RomajiOutcome::no_entry},    {"x", RomajiOutcome::no_entry},
        {"|", RomajiOutcome::no_entry},    {"yi", RomajiOutcome::no_entry},
        {"ye", RomajiOutcome::no_entry},   {"wu", RomajiOutcome::no_entry},
        {"kk", RomajiOutcome::no_entry},   {"nk", RomajiOutcome::no_entry},
        {"kaa", RomajiOutcome::no_entry},  {"\x82", RomajiOutcome::no_entry},
        {"\x7F", RomajiOutcome::no_entry}, {"c", RomajiOutcome::incomplete},
        {"l", RomajiOutcome::incomplete},  {"v", RomajiOutcome::incomplete},
        {"Ky", RomajiOutcome::incomplete}, {"n", RomajiOutcome::incomplete},
        {"ts", RomajiOutcome::incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.romaji);
        EXPECT_EQ(lookup_romaji(c.romaji).outcome, c.outcome);
    }
}
