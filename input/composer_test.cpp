// The composer run through the whole editor: keys in, then the document on
// disk and the status row after each key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "in_process.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// The status row before each key is read, in the order the keys are read.
std::vector<std::string> status_rows;

void record_status_row(bool) { status_rows.push_back(status_row_utf8()); }

struct TypedRun {
    std::string document;               // memo.txt after the keys and a save
    std::vector<std::string> statuses;  // status row before each key read
};

// The fixture font and dictionary in dir, where the in-process editor finds them.
void install_resources(const std::string& dir) {
    mkdir((dir + "/font").c_str(), 0755);
    write_fixture_font(dir + "/font/font.16", 16);
    write_fixture_font(dir + "/font/font.14", 14);
    write_fixture_dictionary(dir + "/dic", fixture_dictionary_lines());
}

// Types keys into a new memo.txt with the fixture font and dictionary, then
// saves it with F2 y and quits with F3.
TypedRun type_keys(const std::string& keys) {
    TempDir dir;
    install_resources(dir.path());
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_TRUE(parse_key_script(keys + " F2 y F3", items, error)) << error;
    status_rows.clear();
    InProcessResult result = run_in_process(dir.path(), items, {"memo.txt"}, record_status_row);
    EXPECT_EQ(result.status, 0) << keys;
    return {read_file(dir / "memo.txt"), status_rows};
}

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// The key script that types each character of s.
std::string typed(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

TEST(Composer, EndingKeysPutTheCompositionIntoTheDocument) {
    struct Case {
        std::string keys;
        std::string document;  // UTF-8
    } cases[] = {
        {"\"kanji\" Enter", "かんじ"},
        {"\"kanji\" F8", "kanji"},
        {"\"kanji\" F9", "ｋａｎｊｉ"},
        {"\"kanji\" Shift+Tab", "ｋａｎｊｉ"},
        {"\"kanji\" Esc", ""},
        {"\"nihongo\" Tab Enter", "ニホンゴ"},
        {"\"nihongo\" Tab Tab Enter", "にほんご"},
        {"\"nihongo\" F7 \"de\" Enter", "ニホンゴで"},      // d commits the katakana
        {"\"nihongo\" Tab \"ude\" Enter", "ニホンゴうで"},  // u does not
        {"1 k a Enter", "１か"},
        {"1 2 Enter", "１２"},
        {"1 u Enter", "１う"},
        {"\"kak\" Backspace Enter", "か"},
        {"\"ky\" Backspace F8 \"a\" Enter", "か"},  // F8 with an empty record does nothing
        {"x Enter", "ｘ"},
        {"t q Enter", "ｔｑ"},
        {"\"a|\" Enter", "あ｜"},
        {"k Enter", ""},
        {"k Space Enter", ""},
        {"k a Up F1 Left PgDn F10 Enter", "か"},  // keys without a character are swallowed
        {"\"nna\" Enter", "んあ"},
        {"\"kka\" Enter", "っか"},
        {"\"Nk\" Enter", "Ｎｋ"},
        {"\"KaNji\" Enter", "かＮｊい"},  // capital N is no n rule
        {"\"n,\" Enter", "ん、"},
        {"\"kyapi-\" Enter", "きゃぴー"},
        {"\"tyottomatte\" Enter", "ちょっとまって"},
        {"\"ab\" Enter", "あ"},
        {"\"xxxxxxxxxxxxxxxxx\" Enter", "ｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘ"},
        {"\"xxxxxxxxxxxxxxxxxx\" Enter", "xxxxxxxxxxxxxxxxxx"},  // over 17 bytes: as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(utf8(type_keys(c.keys).document), c.document);
    }
}

// A composition that puts nothing in leaves the document unchanged, so F3
// quits at once without asking.
TEST(Composer, NothingInsertedLeavesTheDocumentUnchanged) {
    for (const char* keys :
         {"k Enter", "\"kanji\" Esc", "\"ka\" Backspace Backspace", "k y Backspace F8 Esc"}) {
        SCOPED_TRACE(keys);
        TempDir dir;
        install_resources(dir.path());
        std::vector<ScriptItem> items;
        std::string error;
        ASSERT_TRUE(parse_key_script(std::string(keys) + " F3", items, error)) << error;
        EXPECT_EQ(run_in_process(dir.path(), items, {"memo.txt"}).status, 0);
        EXPECT_FALSE(file_exists_on_disk(dir / "memo.txt"));
    }
}

TEST(Composer, StatusRowShowsTheLineAndIsBlankWhenItEnds) {
    TypedRun run = type_keys("\"kanji\" Enter");
    // Before the k the row holds the new-document message; then one line per key.
    ASSERT_GE(run.statuses.size(), 6u);
    std::vector<std::string> expected = {"k＿", "か＿", "かn＿", "かんj＿", "かんじ＿", ""};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.statuses[i + 1], expected[i]) << i;

    // kak, Backspace: か with nothing pending; a second Backspace ends it.
    run = type_keys("\"kak\" Backspace Backspace \"i\" Enter");
    ASSERT_GE(run.statuses.size(), 6u);
    EXPECT_EQ(run.statuses[4], "か＿");
    EXPECT_EQ(run.statuses[5], "");
    EXPECT_EQ(utf8(run.document), "い");

    // Tab shows the swapped kana with the pending romaji.
    run = type_keys("\"kanak\" Tab Esc");
    ASSERT_GE(run.statuses.size(), 7u);
    EXPECT_EQ(run.statuses[6], "カナk＿");
    EXPECT_EQ(run.statuses[7], "");
}

TEST(Composer, TheVKeysOfThisBuild) {
    // The memory builds type ・ for the V keys, which the katakana swap keeps;
    // the disk builds the hiragana form of vu, which becomes ヴ.
    std::string vu_katakana = is_resident() ? sjis("・") : sjis("ヴ");
    EXPECT_EQ(type_keys("v u Tab Enter").document, vu_katakana);
    EXPECT_EQ(type_keys("\"va\" Tab Enter").document, vu_katakana + sjis("ァ"));
}

// A lone pending n, small or capital, is ん wherever the kana are taken as
// they stand; every other pending romaji is kept or dropped as before.
TEST(Composer, AFinalNIsTakenAsN) {
    struct Case {
        std::string keys;
        std::string document;  // UTF-8
    } cases[] = {
        {"\"kan\" Enter", "かん"},
        {"\"kaN\" Enter", "かん"},
        {"n Enter", "ん"},
        {"N Enter", "ん"},
        {"\"10jikan\" Enter", "１０じかん"},
        {"\"kan\" Space Enter", "缶"},  // the whole reading かん is converted
        {"\"kaN\" Space Enter", "缶"},
        {"\"kanjin\" Space Esc Enter", "かんじん"},
        {"n Space Enter", "ん"},  // ん alone has no candidate
        {"\"nihon\" Tab Enter", "ニホン"},
        {"\"nihon\" Tab \"de\" Enter", "ニホンで"},  // d commits the swapped line
        {"\"kann\" Enter", "かん"},                  // nn is one ん
        {"\"kannn\" Enter", "かんん"},
        {"\"kan'\" Enter", "かん’"},
        {"\"kanj\" Enter", "かん"},  // n before a consonant: as before
        {"\"kany\" Enter", "か"},    // ny is pending romaji, not a lone n
        {"\"kaNk\" Enter", "かＮｋ"},
        {"\"kan\" F8", "kan"},  // the record of keys is untouched
        {"\"kan\" F9", "ｋａｎ"},
        {"\"kan\" Esc", ""},
        {"\"kan\" Backspace Enter", "か"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(utf8(type_keys(c.keys).document), c.document);
    }
}

// A key that would make the line longer than 37 bytes is not taken; the
// composition stays as shown and nothing typed before it is lost.
TEST(Composer, AKeyPastTheLimitIsNotTaken) {
    const std::string ka18 = repeat("ka", 18);  // 36 bytes of kana
    struct Case {
        std::string keys;
        std::string document;  // UTF-8
    } cases[] = {
        {typed(ka18 + "k") + " Enter", repeat("か", 18)},             // 37 bytes: taken
        {typed(ka18 + "ka") + " Enter", repeat("か", 18)},            // a vowel after k
        {typed(ka18 + "a") + " Enter", repeat("か", 18)},             // a lone vowel
        {typed(ka18 + "kk") + " Enter", repeat("か", 18)},            // a doubled consonant
        {typed(ka18 + "-") + " Enter", repeat("か", 18)},             // a symbol
        {typed(ka18 + "1") + " Enter", repeat("か", 18)},             // a digit
        {typed(ka18 + "x") + " Enter", repeat("か", 18) + "x"},       // one byte fits: 37
        {typed(ka18 + "xq") + " Enter", repeat("か", 18) + "x"},      // the next does not
        {typed(ka18 + "nk") + " Enter", repeat("か", 18) + "ん"},     // n rule past the limit
        {typed(ka18 + "n") + " Enter", repeat("か", 18) + "ん"},      // the final n still counts
        {typed(ka18 + "kya") + " Enter", repeat("か", 18)},           // two kana at once
        {typed(ka18 + "ka") + " Backspace Enter", repeat("か", 18)},  // the pending k goes
        {typed(ka18 + "ka") + " F8", ka18 + "k"},                     // the refused a is not recorded
        {typed(repeat("shi", 18) + "sh") + " F8", repeat("shi", 18) + "s"},
        {typed(repeat("x", 38)) + " Enter", repeat("x", 37)},
        {typed(ka18 + "kan") + " Tab Enter", repeat("カ", 18)},  // k pending, then a: refused
        {typed(repeat("ka", 17) + "ax") + " Tab Enter", repeat("カ", 17) + "アx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(utf8(type_keys(c.keys).document), c.document);
    }

    // The status row keeps the line shown before the refused key.
    TypedRun run = type_keys(typed(ka18 + "ka") + " Enter");
    ASSERT_GE(run.statuses.size(), 39u);
    EXPECT_EQ(run.statuses[37], repeat("か", 18) + "k＿");
    EXPECT_EQ(run.statuses[38], repeat("か", 18) + "k＿");
}

TEST(Composer, StartersCommitOnTheNextLetter) {
    struct Case {
        std::string keys;
        std::string document;
    } cases[] = {
        {"\"-k\" Enter", "ー"},  // k commits ー and stays pending alone
        {"\"-ka\" Enter", "ーか"},    {"\"[ka\" Enter", "「か"},
        {"\"a-k\" Enter", "あー"},                                  // not the first key: no commit
        {"\"a-ka\" Enter", "あーか"}, {"\"5,u\" Enter", "５、う"},  // the comma ends the commit state
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(utf8(type_keys(c.keys).document), c.document);
    }
}

// Every way the conversion can end, with the small dictionary (かんじ has
// the candidates 漢字, 感じ, 幹事).
TEST(Composer, ConversionHandOver) {
    struct Case {
        std::string keys;
        std::string document;
    } cases[] = {
        {"\"kanji\" Space Enter", "漢字"},
        {"\"kanji\" Space Space Enter", "感じ"},
        {"\"kanji\" Space a Enter", "漢字あ"},  // a accepts and starts anew
        {"\"kanji\" Space \"ka\" Tab Enter", "漢字カ"},
        {"\"kanji\" Space Esc Enter", "かんじ"},      // back to the kana
        {"\"kanji\" Space Backspace Enter", "かん"},  // and its last segment goes
        {"\"a\" Space Backspace", ""},                // which may end it
        {"\"kanji\" Space Down Enter", "かんじ"},     // other keys: go on composing
        {"\"kanji\" Space Tab Enter", "かんじ"},
        {"\"kanjik\" Space Esc \"a\" Enter", "かんじか"},  // pending romaji stay pending
        {"Space \"kanji\" Space Enter", " 漢字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(utf8(type_keys(c.keys).document), c.document);
    }
}

TEST(Composer, ShowPreeditCutsALongTextAtAWholeCharacter) {
    // Called between keys of a running editor, where the screen is live.
    static std::vector<std::string> rows;
    rows.clear();
    auto hook = [](bool) {
        if (!rows.empty()) return;
        show_preedit(std::string(100, 'x').c_str());
        rows.push_back(status_row_utf8());
        std::string kana = "y" + repeat("\x82\xA0", 40);  // y and forty あ: 81 bytes
        show_preedit(kana.c_str());
        rows.push_back(status_row_utf8());
        show_preedit("");
        rows.push_back(status_row_utf8());
    };
    TempDir dir;
    install_resources(dir.path());
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script("F3", items, error));
    run_in_process(dir.path(), items, {"memo.txt"}, hook);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 50), std::string(50, 'x'));
    EXPECT_EQ(rows[1].substr(0, 7), "yああ");
    EXPECT_EQ(rows[2], "");
}

namespace {

// Keys that keep to the composer and to harmless editing: romaji, the keys
// passed through as they are, bytes from 0x80 on, the composer's own keys,
// Space into the conversion and the keys the conversion reads.
std::string random_keys(std::mt19937& rng, int count) {
    static const char* const names[] = {
        "Tab",   "F7",     "F8",     "F9",     "Shift+Tab", "Esc",    "Backspace", "Backspace",
        "Enter", "Space",  "Space",  "Up",     "Down",      "Left",   "Right",     "Home",
        "F5",    "0x0080", "0x0082", "0x00A4", "0x00B1",    "0x00FF", "0x007F",    "q",
        "x",     "|",      "n",      "N",      "Ctrl+A",
    };
    static const std::string letters = "kanjishitsuyoltuvcKANJIxq-,.1[\\/`";
    std::ostringstream script;
    script << letters[rng() % letters.size()];
    for (int i = 1; i < count; ++i) {
        if (rng() % 3 == 0)
            script << ' ' << names[rng() % std::size(names)];
        else
            script << ' ' << letters[rng() % letters.size()];
    }
    return script.str();
}

void check_composition(bool) {
    const Composition& c = composition;
    ASSERT_LT(c.kana_length, KANA_SIZE);
    ASSERT_LT(std::strlen(c.kana), static_cast<size_t>(KANA_SIZE));
    ASSERT_LT(c.segment_count, SEGMENT_CAPACITY);
    for (int i = 0; i < c.segment_count; ++i) {
        ASSERT_LT(c.segment_start[i], c.kana_length);
        if (i > 0) {
            ASSERT_GT(c.segment_start[i], c.segment_start[i - 1]);
        }
    }
    ASSERT_LT(std::strlen(c.composition_line), static_cast<size_t>(COMPOSITION_LINE_SIZE));
}

}  // namespace

TEST(Composer, RandomKeysStayInBoundsAndLeaveTheStatusRowBlank) {
    std::mt19937 rng(20261220);
    for (int round = 0; round < 40; ++round) {
        std::string keys = random_keys(rng, 20 + static_cast<int>(rng() % 100));
        SCOPED_TRACE(keys);
        TempDir dir;
        install_resources(dir.path());
        std::vector<ScriptItem> items;
        std::string error;
        // Three Esc end a conversion, then the composition; the key loop
        // then finds the keys used up with the status row blank.
        ASSERT_TRUE(parse_key_script(keys + " Esc Esc Esc", items, error)) << error;
        InProcessResult result = run_in_process(dir.path(), items, {"memo.txt"}, check_composition);
        EXPECT_EQ(result.status, KEYS_RAN_OUT);
        EXPECT_EQ(status_row_utf8(), "");
    }
}

// The real program, keys typed through the scripted runner.
TEST(Composer, RunnerTypesKanaIntoTheFile) {
    TempDir dir;
    install_copy(dir.path());
    ProcessResult r = run_process(
        dir / ("miv-" + variant() + "-script"),
        {"--type", "\"nihongo\" Enter \"kanji\" Space Enter F3 y", "--", "memo.txt"}, dir.path(), dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(utf8(read_file(dir / "memo.txt")), "にほんご漢字");
}
