// The measurement tool: romaji that the composer turns back into the same
// kana, the words mecab cuts out, and the key counts on a small dictionary.
#include "tools/measure/measure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "input/input.h"
#include "test_support.h"
#include "tools/measure/session.h"

namespace {

const std::vector<std::string> FIXTURE = {
    "かんじ /感じ/漢字/", "かk /書/", "かく /角/核/", "とうきょう /東京/", "おもt /思/重/", "つかt /使/",
};

Unit unit(const std::string& surface, const std::string& reading) {
    Unit u;
    u.surface = surface;
    u.reading = reading;
    u.chars = utf8_chars(surface);
    EXPECT_TRUE(romaji_for(reading, u.romaji, &u.pending)) << reading;
    return u;
}

TEST(Romaji, KeysForTheRulesOfNAndSmallTu) {
    struct Case {
        const char* kana;
        const char* keys;
    } cases[] = {
        {"かんじ", "kanzi"},        {"ほんや", "honnya"},   {"あんない", "annnai"}, {"きんえん", "kinnen"},
        {"がっこう", "gakkou"},     {"ちょっと", "tyotto"}, {"あっ", "altu"},       {"じゃっじ", "jazzi"},
        {"しゅっぱつ", "syuppatu"}, {"ふぁいる", "fairu"},  {"こーひー", "ko-hi-"}, {"てぃー", "thi-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kana);
        std::string keys;
        ASSERT_TRUE(romaji_for(c.kana, keys));
        EXPECT_EQ(keys, c.keys);
    }
    // A final small tu as a doubled t, one t left pending, so its letter is t.
    std::string keys, pending;
    ASSERT_TRUE(romaji_for("つかっ", keys, &pending));
    EXPECT_EQ(keys, "tukatt");
    EXPECT_EQ(pending, "t");
    EXPECT_FALSE(romaji_for("ゃ", keys));  // a small ya alone has no keys
    std::string hira;
    EXPECT_TRUE(katakana_to_hiragana("トウキョウー", hira));
    EXPECT_EQ(hira, "とうきょうー");
    EXPECT_FALSE(katakana_to_hiragana("ヴァ", hira));
}

// Every kana of the keys table, typed into the editor, shows as itself.
TEST(Romaji, TheComposerGivesTheSameKana) {
    TempDir dir;
    write_fixture_dictionary(dir.path() + "/dic", FIXTURE);
    MeasureOptions options;
    std::vector<Unit> units;
    // Each at most 12 kana, well within the composition line.
    const char* readings[] = {
        "あいうえおかきくけこがぎ",
        "ぐげごさしすせそざじずぜ",
        "ぞたちつてとだぢづでどな",
        "にぬねのはひふへほばびぶ",
        "べぼぱぴぷぺぽまみむめも",
        "やゆよらりるれろわをぁぃ",
        "ぅぇぉ",
        "きゃきゅきょぎゃぎゅぎょ",
        "しゃしゅしぇしょじゃじゅ",
        "じぇじょちゃちゅちぇちょ",
        "ぢゃぢゅぢょにゃにゅにょ",
        "ひゃひゅひょびゃびゅびょ",
        "ぴゃぴゅぴょみゃみゅみょ",
        "りゃりゅりょふぁふぃふぇ",
        "ふぉてぃでぃでゅうぃうぇ",
        "こーひー",
        "んあんなんやんか",
        "かっぱっ",
        "きっちゃっと",
        "ほんや",
    };
    // Units that no dictionary line serves: each must compose, and miss.
    for (const char* r : readings) units.push_back(unit("\xE4\xB8\x80", r));  // 一
    Figures f;
    std::string error;
    ASSERT_TRUE(measure_units(dir.path() + "/dic", units, options, f, error)) << error;
    EXPECT_EQ(f.units, static_cast<long>(units.size()));
    EXPECT_EQ(f.mistyped, 0);
    EXPECT_EQ(f.reached, 0);
}

TEST(Units, MecabCutsWordsWithTheirOkurigana) {
    std::vector<Unit> units;
    UnitCounts counts;
    std::string error;
    ASSERT_TRUE(mecab_units({"漢字を書いて東京へ行った。", "ここでは思っていない。", "1993 年 8 月に出た。"},
                            UnitKind::word, units, counts, error))
        << error;
    std::vector<std::string> words;
    for (const auto& u : units) words.push_back(u.surface + "/" + u.reading + "/" + u.romaji);
    // 月 after a figure is read as in a date, not as the moon.
    std::vector<std::string> expected = {"漢字/かんじ/kanzi",
                                         "書いて/かいて/kaite",
                                         "東京/とうきょう/toukyou",
                                         "行った/いった/itta",
                                         "思って/おもって/omotte",
                                         "年/ねん/nen",
                                         "月/がつ/gatu",
                                         "出/で/de"};
    EXPECT_EQ(words, expected);
    EXPECT_EQ(counts.units, 8);
}

// A phrase is a word with the particles and auxiliaries after it; a word
// followed by none is no phrase.
TEST(Units, MecabCutsPhrasesWithTheirParticles) {
    std::vector<Unit> units;
    UnitCounts counts;
    std::string error;
    ASSERT_TRUE(
        mecab_units({"今日は漢字を使いたい。", "東京駅から歩いた。"}, UnitKind::phrase, units, counts, error))
        << error;
    std::vector<std::string> phrases;
    for (const auto& u : units) phrases.push_back(u.surface + "/" + u.reading + "/" + u.romaji);
    std::vector<std::string> expected = {"今日は/きょうは/kyouha", "漢字を/かんじを/kanziwo",
                                         "使いたい/つかいたい/tukaitai", "駅から/えきから/ekikara"};
    EXPECT_EQ(phrases, expected);
}

// An inflected word is typed whole, with its okurigana and endings; a noun
// is no inflected word.
TEST(Units, MecabCutsInflectedWordsWithTheirEndings) {
    std::vector<Unit> units;
    UnitCounts counts;
    std::string error;
    ASSERT_TRUE(mecab_units({"本を読んで、書かなかった。", "食べました。正しくない。"}, UnitKind::inflected,
                            units, counts, error))
        << error;
    std::vector<std::string> words;
    for (const auto& u : units) words.push_back(u.surface + "/" + u.reading + "/" + u.romaji);
    std::vector<std::string> expected = {"読んで/よんで/yonde", "書かなかった/かかなかった/kakanakatta",
                                         "食べました/たべました/tabemasita",
                                         "正しくない/ただしくない/tadasikunai"};
    EXPECT_EQ(words, expected);
    UnitKind kind;
    EXPECT_TRUE(unit_kind_named("inflected", kind));
    EXPECT_EQ(kind, UnitKind::inflected);
    EXPECT_FALSE(unit_kind_named("verb", kind));
}

// The te and ta forms (ん and っ, い) of common verbs and other forms typed
// whole into the editor on the dictionary the build made: the first Space
// shows them, never the kana cut after a noun (野んで, 一手, 朝臣で, 回て).
// Within three keys where another word of the same reading leads: the other
// verb (言って before 行って, 勝って before 買って), or a word the training
// text uses in that reading, which stays first: 勝手 (かって, also ipadic's
// more common word), 親, 進, 真 and 新 before 死ん (しん + で). して has no
// kanji form to show: ipadic writes する in kana only, and SKK's しt /知/
// line shows 知 + て.
TEST(Measure, CommonVerbFormsTypedWholeOnTheBuiltDictionary) {
    const std::string dic = std::string(MIV_BINARY_DIR) + "/dic";
    struct Case {
        const char* word;
        const char* reading;
        bool first;
    } cases[] = {
        {"飲んで", "のんで", true},
        {"飲んだ", "のんだ", true},
        {"読んで", "よんで", true},
        {"遊んで", "あそんで", true},
        {"遊んだ", "あそんだ", true},
        {"休んで", "やすんで", true},
        {"選んで", "えらんで", true},
        {"頼んで", "たのんで", true},
        {"進んで", "すすんで", true},
        {"学んで", "まなんで", true},
        {"含んで", "ふくんで", true},
        {"込んで", "こんで", true},
        {"持って", "もって", true},
        {"持った", "もった", true},
        {"待って", "まって", true},
        {"立って", "たって", true},
        {"使って", "つかって", true},
        {"使った", "つかった", true},
        {"思って", "おもって", true},
        {"取って", "とって", true},
        {"知って", "しって", true},
        {"作って", "つくって", true},
        {"入って", "はいって", true},
        {"分かって", "わかって", true},
        {"違って", "ちがって", true},
        {"守って", "まもって", true},
        {"走って", "はしって", true},
        {"言って", "いって", true},
        {"書いて", "かいて", true},
        {"泳いで", "およいで", true},
        {"来て", "きて", true},
        {"食べて", "たべて", true},
        {"得た", "えた", true},
        {"食べました", "たべました", true},
        {"飲みました", "のみました", true},
        {"書かなかった", "かかなかった", true},
        {"話して", "はなして", true},
        {"高くなかった", "たかくなかった", true},
        {"行って", "いって", false},
        {"言った", "いった", false},
        {"買って", "かって", false},
        {"勝って", "かって", false},
        {"帰って", "かえって", false},
        {"呼んで", "よんで", false},
        {"死んで", "しんで", false},
        {"並んで", "ならんで", false},
        {"乗って", "のって", false},
        {"笑って", "わらって", false},
        {"送って", "おくって", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Figures f;
        std::string error;
        ASSERT_TRUE(measure_units(dic, {unit(c.word, c.reading)}, MeasureOptions{}, f, error)) << error;
        EXPECT_EQ(f.mistyped, 0);
        EXPECT_EQ(f.within3, 1);
        if (c.first) {
            EXPECT_EQ(f.first, 1);
        }
    }
}

// Keys counted on the small dictionary: the first candidate, the second,
// a word with okurigana found one segment shorter by Left, a missing word;
// with learning the second candidate comes first the next time.
TEST(Measure, KeysOnASmallDictionary) {
    TempDir dir;
    write_fixture_dictionary(dir.path() + "/dic", FIXTURE);
    std::vector<Unit> units = {unit("感じ", "かんじ"),     unit("漢字", "かんじ"),
                               unit("書く", "かく"),       unit("東京", "とうきょう"),
                               unit("思って", "おもって"), unit("大阪", "おおさか"),
                               unit("漢字", "かんじ"),     unit("使っ", "つかっ")};
    struct Run {
        bool learning;
        long first, keys, typed;
    } runs[] = {
        // 感じ 1, 漢字 2, 書く 2 (Space, Left), 東京 1, 思って 1, 漢字 2, 使っ 1 (tukatt).
        {false, 4, 10, 55},
        // 漢字 is learned: the last one shows first.
        {true, 5, 9, 54},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.learning ? "learning" : "no learning");
        MeasureOptions options;
        options.learning = run.learning;
        Figures f;
        std::string error;
        ASSERT_TRUE(measure_units(dir.path() + "/dic", units, options, f, error)) << error;
        EXPECT_EQ(f.units, 8);
        EXPECT_EQ(f.reached, 7);
        EXPECT_EQ(f.first, run.first);
        EXPECT_EQ(f.conversion_keys, run.keys);
        EXPECT_EQ(f.typed_keys, run.typed);
        EXPECT_EQ(f.left_used, 1);
        EXPECT_EQ(f.mistyped, 0);
    }
    // The measurement works on a copy: the dictionary itself is unchanged.
    std::ifstream in(dir.path() + "/dic/jisyo.dic", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find(sjis("かんじ /感じ/漢字/")), std::string::npos);
}

// The program end to end on a few sentences.
TEST(Measure, ProgramPrintsOneRowPerLearningMode) {
    TempDir dir;
    write_fixture_dictionary(dir.path() + "/dic", FIXTURE);
    std::ofstream(dir.path() + "/text.txt") << "漢字を書いて東京へ行った。\n\n感じたことを思っていた。\n";
    std::string out = dir.path() + "/out.md";
    std::string command = std::string(MIV_MEASURE_PROGRAM) + " --dic '" + dir.path() + "/dic' --text '" +
                          dir.path() + "/text.txt' --name fixture --header > '" + out + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    std::string table = s.str();
    EXPECT_NE(table.find("| dictionary | learning |"), std::string::npos) << table;
    EXPECT_NE(table.find("| fixture | off | "), std::string::npos) << table;
    EXPECT_NE(table.find("| fixture | on | "), std::string::npos) << table;
}

}  // namespace
