// Tests of the dictionary builder's rules on small inline fixtures, of the
// format checker on broken pairs, and of the dictionary the build made.
#include "tools/dicbuild/dicbuild.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <unordered_set>

#include "input/dictionary_format.h"
#include "test_support.h"

namespace db = dicbuild;

static_assert(db::WINDOW_SIZE == WINDOW_SIZE && db::INDEX_CAPACITY == INDEX_CAPACITY &&
                  db::DICT_LINE_SIZE == DICT_LINE_SIZE,
              "the builder writes what the editor reads");

namespace {

std::string convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    char* o = &out[0];
    size_t in_left = text.size(), out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("fixture text does not convert: " + text);
    out.resize(out.size() - out_left);
    return out;
}
std::string sj(const std::string& utf8) { return convert(utf8, "SHIFT_JIS", "UTF-8"); }
std::string euc(const std::string& utf8) { return convert(utf8, "EUC-JP", "UTF-8"); }
std::string u8(const std::string& sjis) { return convert(sjis, "UTF-8", "SHIFT_JIS"); }

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult {
    int status;
    std::string output;
};
RunResult run(const std::string& command) {
    RunResult r{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return r;
}

// The candidates of a reading in a dictionary pair, found as the editor
// finds them: the index record of the first character, then its range.
std::vector<std::string> lookup(const std::string& dic, const std::string& idx, const std::string& key) {
    uint16_t first =
        static_cast<uint16_t>((static_cast<uint8_t>(key[0]) << 8) | static_cast<uint8_t>(key[1]));
    for (size_t i = 0; i + 2 * db::INDEX_RECORD_SIZE <= idx.size(); i += db::INDEX_RECORD_SIZE) {
        auto byte = [&idx](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(idx[k])); };
        if ((byte(i) | (byte(i + 1) << 8)) != first) continue;
        uint32_t lo = byte(i + 2) | (byte(i + 3) << 8) | (byte(i + 4) << 16) | (byte(i + 5) << 24);
        uint32_t hi = byte(i + 8) | (byte(i + 9) << 8) | (byte(i + 10) << 16) | (byte(i + 11) << 24);
        std::istringstream range(dic.substr(lo, hi - lo));
        std::vector<std::string> candidates;
        for (std::string line; std::getline(range, line);) {
            if (line.compare(0, key.size() + 2, key + " /") != 0) continue;
            for (size_t start = key.size() + 2, slash; (slash = line.find('/', start)) != std::string::npos;
                 start = slash + 1)
                candidates.push_back(line.substr(start, slash - start));
        }
        return candidates;
    }
    return {};
}

// A source entry from UTF-8 text.
db::SourceEntry entry(const char* reading, std::vector<const char*> candidates, bool okuri_ari) {
    db::SourceEntry e{sj(reading), {}, okuri_ari};
    for (const char* c : candidates) e.candidates.push_back(sj(c));
    return e;
}

}  // namespace

// ---- Source rules ---------------------------------------------------------------

TEST(DicbuildSource, AnnotationsAreCutAtTheFirstSemicolon) {
    EXPECT_EQ(db::cut_annotation("abc;note"), "abc");
    EXPECT_EQ(db::cut_annotation("abc;note;more"), "abc");
    EXPECT_EQ(db::cut_annotation("abc"), "abc");
    EXPECT_EQ(db::cut_annotation(";only a note"), "");
}

TEST(DicbuildSource, LispCandidatesAreDecodedOnlyWhenSimple) {
    struct Case {
        const char* field;
        bool lisp;
        bool kept;
        const char* text;
    } cases[] = {
        {"(concat \"ab\")", true, true, "ab"},
        {"(concat \"a\" \"b\\\"c\")", true, true, "ab\"c"},  // literals joined, \" unescaped
        {"(concat \"a\\\\b\")", true, true, "a\\b"},
        {"(concat \"\\101B\")", true, true, "AB"},  // octal escape
        {"(concat \"a\\057b\")", true, false, ""},  // a "/" cannot stand in a line
        {"(concat \"a\\073b\")", true, false, ""},  // nor a ";"
        {"(concat \"a\\nb\")", true, false, ""},    // nor a control character
        {"(concat \"a b\")", true, false, ""},      // nor a space
        {"(concat \"a\" (foo))", true, false, ""},  // not only literals
        {"(concat \"unterminated)", true, false, ""},
        {"(skk-current-date)", true, false, ""},
        {"(concat)", true, false, ""},
        {"(a)", true, false, ""},
        {"()", false, false, ""},  // two bytes: a word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(db::is_lisp_candidate(c.field), c.lisp);
        std::string text;
        EXPECT_EQ(db::decode_concat(c.field, &text), c.kept);
        if (c.kept) {
            EXPECT_EQ(text, c.text);
        }
    }
    // (株) has a two-byte second character: a word, not Lisp.
    EXPECT_FALSE(db::is_lisp_candidate(euc("(株)")));
}

TEST(DicbuildSource, OnlyCharactersOfTheFontPass) {
    db::EucToSjis conv;
    struct Case {
        const char* name;
        std::string euc;
        bool ok;
    } cases[] = {
        {"kanji", euc("漢字"), true},
        {"ASCII", "C++", true},
        {"row 1 and 8", "\xA1\xA1\xA8\xC0", true},
        {"kanji row 84, last cell", "\xF4\xA6", true},
        {"row 2 unassigned cell", "\xA2\xAF", false},
        {"NEC row 13 (circled 1)", "\xAD\xA1", false},
        {"row 85", "\xF5\xA1", false},
        {"half-width katakana", "\x8E\xB1", false},
        {"JIS X 0212", "\x8F\xB0\xA1", false},
        {"cut character", "\xB4", false},
        {"control character", "a\tb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(conv.convert(c.euc, &out), c.ok);
    }
    std::string out;
    ASSERT_TRUE(conv.convert(euc("漢字"), &out));
    EXPECT_EQ(out, "\x8A\xBF\x8E\x9A");
    // The Shift-JIS side of the same rule, at the edges of the font's rows.
    EXPECT_TRUE(db::is_strict_sjis("\x84\xBE"));   // row 8
    EXPECT_FALSE(db::is_strict_sjis("\x85\x40"));  // row 9
    EXPECT_FALSE(db::is_strict_sjis("\x88\x40"));  // row 15
    EXPECT_TRUE(db::is_strict_sjis("\x88\x9F"));   // row 16, 亜
    EXPECT_TRUE(db::is_strict_sjis("\xEA\xA4"));   // row 84
    EXPECT_FALSE(db::is_strict_sjis("\xEB\x40"));  // row 85
    EXPECT_FALSE(db::is_strict_sjis("\xB1"));      // half-width katakana
    EXPECT_FALSE(db::is_strict_sjis("\x88"));      // lead byte without its second
}

// Every assigned JIS X 0208 code: the arithmetic agrees with glibc's tables,
// and what passes the strict conversion is exactly the font's rows.
TEST(DicbuildSource, CodeArithmeticAgreesWithIconv) {
    db::EucToSjis conv;
    int passed = 0;
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            uint16_t kuten = static_cast<uint16_t>(row * 256 + cell);
            uint16_t code = db::kuten_to_sjis(kuten);
            ASSERT_EQ(db::sjis_to_kuten(code), kuten);
            ASSERT_TRUE(db::is_sjis_lead(code >> 8) && db::is_sjis_trail(code & 0xFF));
            std::string e{static_cast<char>(row + 0xA0), static_cast<char>(cell + 0xA0)}, out;
            if (!conv.convert(e, &out)) continue;
            ++passed;
            ASSERT_TRUE(db::is_font_row(row)) << row << "-" << cell;
            ASSERT_EQ(out, (std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}));
        }
    }
    EXPECT_EQ(passed, 6879);  // JIS X 0208's characters, as many as the font's records
}

TEST(DicbuildSource, SourceLinesBecomeKanaEntries) {
    db::EucToSjis conv;
    struct Case {
        const char* line;
        bool okuri_ari;
        bool kept;
        const char* reading;
        std::vector<std::string> candidates;
    } cases[] = {
        {"かんじ /漢字;kanji/感じ/漢字;again/", false, true, "かんじ", {"漢字", "感じ"}},
        {"かk /書/掛;hang/", true, true, "かk", {"書", "掛"}},
        {"かk /書/[く/書/]/[け/掛/]/", true, true, "かk", {"書"}},  // a personal dictionary's blocks
        {"こーひー /珈琲/", false, true, "こーひー", {"珈琲"}},
        {"かんz /感/", false, false, "", {}},          // a letter outside okuri-ari
        {"かん /缶/", true, false, "", {}},            // no letter in okuri-ari
        {"だい#かい /第#1回/", false, false, "", {}},  // numeric
        {">し /氏/", false, false, "", {}},            // suffix
        {"ちょう> /超/", false, false, "", {}},        // prefix
        {"ao /(concat \"a\\057o\")/", false, false, "", {}},
        {"カタ /型/", false, false, "", {}},  // katakana reading: never composed
        {"ばか /;only a note/", false, false, "", {}},
        {"な /(skk-gadget)/名/", false, true, "な", {"名"}},
        {"ぐあい /具合/", false, true, "ぐあい", {"具合"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        db::SourceEntry e;
        db::SourceCounts counts;
        ASSERT_EQ(db::parse_source_line(euc(c.line), c.okuri_ari, conv, &e, &counts), c.kept);
        if (!c.kept) continue;
        EXPECT_EQ(u8(e.reading), c.reading);
        std::vector<std::string> got;
        for (const auto& cand : e.candidates) got.push_back(u8(cand));
        EXPECT_EQ(got, c.candidates);
    }
}

TEST(DicbuildSource, IpadicRowsMapOntoDictionaryKeys) {
    struct Case {
        const char* surface;
        const char* pos;
        const char* reading;
        std::vector<std::string> keys;  // "reading candidate"
    } cases[] = {
        {"書か", "動詞", "カカ", {"かk 書"}},
        {"書く", "動詞", "カク", {"かk 書"}},
        {"思う", "動詞", "オモウ", {"おもu 思"}},
        {"行っ", "動詞", "イッ", {"いt 行"}},  // っ is keyed t
        {"感じ", "動詞", "カンジ", {"かんz 感", "かんj 感"}},
        {"引き込ま", "動詞", "ヒキコマ", {"ひきこm 引き込"}},  // stem up to the last kanji
        {"見", "動詞", "ミ", {"み 見"}},                       // nothing after the kanji
        {"美しい", "形容詞", "ウツクシイ", {"うつくs 美"}},
        {"高かっ", "形容詞", "タカカッ", {"たかk 高"}},
        {"する", "動詞", "スル", {}},              // no kanji
        {"書か", "動詞", "ショカ", {"しょk 書"}},  // the reading decides the stem's reading
        {"書か", "動詞", "カキ", {}},              // reading that does not end with the kana
        {"漢字", "名詞", "カンジ", {"かんじ 漢字"}},
        {"日本語", "名詞", "ニホンゴ", {"にほんご 日本語"}},
        {"コーヒー", "名詞", "コーヒー", {"こーひー コーヒー"}},
        {"これ", "名詞", "コレ", {}},                  // the kana itself: nothing to convert
        {"ヴァイオリン", "名詞", "ヴァイオリン", {}},  // ヴ has no hiragana in the font
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.surface);
        db::IpadicRow row;
        row.surface = sj(c.surface);
        row.pos = sj(c.pos);
        row.reading = sj(c.reading);
        std::vector<std::string> got;
        for (const auto& [reading, candidate] : db::ipadic_keys(row))
            got.push_back(u8(reading) + " " + u8(candidate));
        EXPECT_EQ(got, c.keys);
    }
    EXPECT_GT(db::cost_weight(0), db::cost_weight(800));  // a lower cost is a more common word
}

// ---- Selection and writing ---------------------------------------------------------

TEST(DicbuildSelection, RangesAreSortedByUnsignedBytes) {
    // ー (0x815B) sorts before every hiragana; a letter (0x6B) before a
    // second kana; the space after a reading before everything else.
    std::vector<std::string> readings = {"かん", "かー", "かk", "かあ", "か", "きゃ", "ー"};
    std::vector<db::SourceEntry> source;
    for (const auto& r : readings) source.push_back({sj(r), {sj("字")}, r == "かk"});
    db::BuildResult result = db::select_entries(source, {}, {}, db::Selection::valued);
    std::vector<std::string> order;
    for (const auto& range : result.ranges) {
        for (const auto& line : range.lines) order.push_back(u8(line.text.substr(0, line.text.find(' '))));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ー", "か", "かk", "かー", "かあ", "かん", "きゃ"}));
    EXPECT_TRUE(db::bytes_less(sj("ー"), sj("ぁ")));
    EXPECT_TRUE(db::bytes_less("\x82\xA0", "\x82\xA0\x20"));
    EXPECT_FALSE(db::bytes_less("\x82\xF1", "\x82\x9F"));  // unsigned, not signed char order

    std::string dic, idx;
    db::write_dictionary(result, &dic, &idx);
    db::CheckResult check = db::check_dictionary(dic, idx);
    EXPECT_EQ(check.problem_count, 0) << (check.problems.empty() ? "" : check.problems[0]);
    EXPECT_EQ(idx.substr(0, 2), "\x5B\x81");  // ー, second byte first
    EXPECT_EQ(idx.size(), 4u * db::INDEX_RECORD_SIZE);
}

// A crowded range: 2,000 okuri-nasi readings of 30 bytes each (60,000 bytes)
// and a few okuri-ari lines, with evidence for a handful of them.
TEST(DicbuildSelection, CrowdedRangesKeepWhatIsUsed) {
    std::vector<db::SourceEntry> source;
    db::WordWeights weights;
    const std::string ka = sj("か"), kanji = sj("漢"), noun = sj("名");
    for (int i = 0; i < 2000; ++i) {
        // か and four hiragana spelling i in base 10, so byte order is number order.
        std::string reading = ka;
        for (int d : {i / 1000, i / 100 % 10, i / 10 % 10, i % 10}) {
            reading += '\x82';
            reading += static_cast<char>(0xA0 + d);
        }
        source.push_back({reading, {kanji, noun, kanji + kanji, noun + noun, kanji + noun}, false});
    }
    // Used: entry 1999 (last in byte order) and its fifth candidate.
    weights[db::weight_key(source[1999].reading, kanji + noun)] = 1.0;
    // Okuri-ari lines with tiny evidence still come first.
    for (int i = 0; i < 3; ++i) {
        std::string reading = ka + ka + static_cast<char>('a' + i);
        source.push_back({reading, {sj("書")}, true});
        weights[db::weight_key(reading, sj("書"))] = 1e-9;
    }
    db::BuildResult valued = db::select_entries(source, weights, {}, db::Selection::valued);
    ASSERT_EQ(valued.ranges.size(), 1u);
    const db::RangeResult& r = valued.ranges[0];
    EXPECT_LE(r.bytes, db::WINDOW_SIZE);
    EXPECT_GT(r.bytes, db::WINDOW_SIZE - 64);  // filled to the brim
    EXPECT_LT(r.entries, r.source_entries);
    std::string dic, idx;
    db::write_dictionary(valued, &dic, &idx);
    EXPECT_EQ(db::check_dictionary(dic, idx).problem_count, 0);
    // The used entry is there, trimmed to its first three candidates and the used one.
    std::vector<std::string> expected = {kanji, noun, kanji + kanji, kanji + noun};
    EXPECT_EQ(lookup(dic, idx, source[1999].reading), expected);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lookup(dic, idx, source[2000 + i].reading).size(), 1u);

    // The naive cut takes the byte order's head and so misses the used entry.
    db::BuildResult naive = db::select_entries(source, weights, {}, db::Selection::naive);
    db::write_dictionary(naive, &dic, &idx);
    EXPECT_EQ(db::check_dictionary(dic, idx).problem_count, 0);
    EXPECT_TRUE(lookup(dic, idx, source[1999].reading).empty());
    EXPECT_EQ(lookup(dic, idx, source[0].reading).size(), 5u);

    // Unlimited keeps everything, past the window: only for measurement.
    db::BuildResult all = db::select_entries(source, weights, {}, db::Selection::unlimited);
    EXPECT_EQ(all.ranges[0].entries, 2003);
    db::write_dictionary(all, &dic, &idx);
    EXPECT_GT(db::check_dictionary(dic, idx).problem_count, 0);
    EXPECT_EQ(db::check_dictionary(dic, idx, false).problem_count, 0);
}

// Counted words go first, most counted first; words the text shows too
// rarely to order still go before the ones it never shows; a withheld word
// goes last however often it is counted.
TEST(DicbuildSelection, CountedWordsFirstWithheldWordsLast) {
    db::SourceEntry e{sj("かんじ"), {sj("漢字"), sj("感じ"), sj("幹事"), sj("監事"), sj("莞爾")}, false};
    db::WordCounts counts;
    counts[db::weight_key(e.reading, sj("幹事"))] = 7;
    counts[db::weight_key(e.reading, sj("感じ"))] = db::MIN_REORDER_COUNT;
    counts[db::weight_key(e.reading, sj("莞爾"))] = db::MIN_REORDER_COUNT - 1;  // too few to order
    counts[db::weight_key(e.reading, sj("監事"))] = 1;
    db::WithheldWords withheld = {db::weight_key(e.reading, sj("幹事"))};
    struct Case {
        const db::WordCounts* counts;
        const db::WithheldWords* withheld;
        std::vector<std::string> expected;
    } cases[] = {
        {&counts, nullptr, {"幹事", "感じ", "監事", "莞爾", "漢字"}},
        {&counts, &withheld, {"感じ", "監事", "莞爾", "漢字", "幹事"}},
        {nullptr, nullptr, {"漢字", "感じ", "幹事", "監事", "莞爾"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& w : db::ordered_candidates(e, c.counts ? *c.counts : db::WordCounts{}, c.withheld))
            got.push_back(u8(w));
        EXPECT_EQ(got, c.expected);
    }
}

// Text goes through mecab: wrapped paragraphs are joined, man pages lose
// their markup, lines of the training text are left out of a measurement.
TEST(DicbuildSelection, CorpusCountsComeFromMecab) {
    TempDir dir;
    std::system(("mkdir -p '" + dir.path() + "/man/man1'").c_str());
    std::string text = dir.path() + "/guide.txt", page = dir.path() + "/man/man1/x.1";
    std::ofstream(text) << "    辞書を変換に使う。漢字の変\n    換を行います。\n\n短い\n";
    std::ofstream(page)
        << ".TH X 1\n.\\\" 漢字漢字漢字漢字漢字 in a comment\n\\fB漢字\\fRを\\fI変換\\fRします。\n";
    db::WordCounts counts;
    db::CorpusFigures figures;
    std::unordered_set<std::string> seen;
    std::string error;
    ASSERT_TRUE(db::count_corpus({text, page}, nullptr, &counts, &figures, &seen, &error)) << error;
    EXPECT_EQ(figures.files, 2);
    EXPECT_EQ(figures.lines, 3);  // two sentences and the page's line; "短い" is too short
    EXPECT_EQ(counts[db::weight_key(sj("へんかん"), sj("変換"))], 3);  // "変\n換" joined
    EXPECT_EQ(counts[db::weight_key(sj("かんじ"), sj("漢字"))], 2);
    EXPECT_EQ(counts[db::weight_key(sj("つかu"), sj("使"))], 1);
    EXPECT_EQ(counts[db::weight_key(sj("おこなi"), sj("行"))], 1);
    // Inflected words also as they stand, when asked for.
    db::WordCounts forms;
    ASSERT_TRUE(db::count_corpus({text}, nullptr, &counts, &figures, nullptr, &error, &forms)) << error;
    EXPECT_EQ(forms[db::weight_key(sj("つかう"), sj("使う"))], 1);
    EXPECT_EQ(forms.count(db::weight_key(sj("へんかん"), sj("変換"))), 0u);
    // With the endings typed on after them, at each kana; a noun ends them.
    std::string endings = dir / "endings.txt";
    std::ofstream(endings) << "書かなかったことを東京で行って記した。\n";
    forms.clear();
    ASSERT_TRUE(db::count_corpus({endings}, nullptr, &counts, &figures, nullptr, &error, &forms)) << error;
    // Each form also keyed with the letter of the kana after it (かかn 書か).
    for (const char* form :
         {"かか 書か", "かかな 書かな", "かかなか 書かなか", "かかなかっ 書かなかっ",
          "かかなかった 書かなかった", "おこなっ 行っ", "おこなって 行って", "しるし 記し", "しるした 記した",
          "かk 書", "かかn 書か", "かかなk 書かな", "おこなt 行", "おこなっt 行っ"}) {
        std::string f = form;
        EXPECT_EQ(forms[db::weight_key(sj(f.substr(0, f.find(' '))), sj(f.substr(f.find(' ') + 1)))], 1) << f;
    }

    db::WordCounts heldout;
    db::CorpusFigures hf;
    ASSERT_TRUE(db::count_corpus({text}, &seen, &heldout, &hf, nullptr, &error)) << error;
    EXPECT_EQ(hf.lines, 0);
    EXPECT_TRUE(heldout.empty());
}

// HTML pages: tags go, blocks end paragraphs, scripts and styles go whole.
TEST(DicbuildSelection, HtmlPagesLoseTheirMarkup) {
    TempDir dir;
    std::string page = dir / "guide.html";
    std::ofstream(page) << "<html><head><title>x</title><style>p { 漢字漢字漢字漢字漢字 }</style></head>\n"
                           "<body><p>辞書で<b>漢字</b>を\n変換します。</p><script>s='漢字漢字漢字漢字';"
                           "</script><ul><li>漢字&amp;変換の一覧です。</li></ul></body></html>\n";
    db::WordCounts counts;
    db::CorpusFigures figures;
    std::string error;
    ASSERT_TRUE(db::count_corpus({page}, nullptr, &counts, &figures, nullptr, &error)) << error;
    EXPECT_EQ(figures.lines, 2);
    EXPECT_EQ(counts[db::weight_key(sj("かんじ"), sj("漢字"))], 2);
    EXPECT_EQ(counts[db::weight_key(sj("へんかん"), sj("変換"))], 2);  // "を\n変換" joined
}

// A gettext catalogue (.mo, either byte order) gives its translations, the
// forms of a plural one each, and not its originals or its header.
TEST(DicbuildSelection, CataloguesGiveTheirTranslations) {
    // Byte layout: magic, revision, count, the two tables of (length,
    // offset), then the strings; the first message is the header.
    auto catalogue = [](const std::vector<std::pair<std::string, std::string>>& messages, bool big_endian) {
        std::string head, tables, strings;
        auto put = [big_endian](std::string& to, uint32_t w) {
            for (int i = 0; i < 4; ++i)
                to += static_cast<char>(big_endian ? w >> (8 * (3 - i)) : w >> (8 * i));
        };
        uint32_t n = static_cast<uint32_t>(messages.size()), at = 28 + 16 * n;
        std::string originals, translations;
        for (int side = 0; side < 2; ++side) {
            for (const auto& m : messages) {
                const std::string& text = side == 0 ? m.first : m.second;
                put(side == 0 ? originals : translations, static_cast<uint32_t>(text.size()));
                put(side == 0 ? originals : translations, at + static_cast<uint32_t>(strings.size()));
                strings += text + '\0';
            }
        }
        for (uint32_t w : {0x950412deu, 0u, n, 28u, 28 + 8 * n, 0u, 0u}) put(head, w);
        return head + originals + translations + strings;
    };
    std::vector<std::pair<std::string, std::string>> messages = {
        {"", "Content-Type: text/plain; charset=UTF-8\n漢字漢字漢字漢字漢字"},
        {"Converts kanji.", "漢字を変換します。"},
        {std::string("One file") + '\0' + "Files",
         "一つの辞書を変換する。" + std::string(1, '\0') + "辞書の漢字。"},
    };
    TempDir dir;
    for (bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        std::string mo = dir / (big_endian ? "be.mo" : "le.mo");
        std::ofstream(mo, std::ios::binary) << catalogue(messages, big_endian);
        db::WordCounts counts;
        db::CorpusFigures figures;
        std::string error;
        ASSERT_TRUE(db::count_corpus({mo}, nullptr, &counts, &figures, nullptr, &error)) << error;
        EXPECT_EQ(figures.lines, 3);
        EXPECT_EQ(counts[db::weight_key(sj("かんじ"), sj("漢字"))], 2);
        EXPECT_EQ(counts[db::weight_key(sj("じしょ"), sj("辞書"))], 2);
        EXPECT_EQ(counts[db::weight_key(sj("へんかん"), sj("変換"))], 2);
    }
    // Not a catalogue, or one cut short: no text, and no fault.
    std::string junk = dir / "junk.mo", cut = dir / "cut.mo";
    std::ofstream(junk, std::ios::binary) << "漢字を変換します。\n";
    std::ofstream(cut, std::ios::binary) << catalogue(messages, false).substr(0, 60);
    db::WordCounts counts;
    db::CorpusFigures figures;
    std::string error;
    ASSERT_TRUE(db::count_corpus({junk, cut}, nullptr, &counts, &figures, nullptr, &error)) << error;
    EXPECT_EQ(figures.lines, 0);
}

// mecab cuts a compound it does not know into one-kanji nouns (通婚: 通 +
// 婚); those pieces are not counted, a one-kanji noun between other words is.
TEST(DicbuildSelection, PiecesOfUnknownCompoundsAreNotCounted) {
    TempDir dir;
    std::string text = dir / "text.txt";
    std::ofstream(text) << "この本を読んで、通婚した人と会う。\n";
    db::WordCounts counts, forms;
    db::CorpusFigures figures;
    std::string error;
    ASSERT_TRUE(db::count_corpus({text}, nullptr, &counts, &figures, nullptr, &error, &forms)) << error;
    struct Case {
        const char* reading;
        const char* word;
        int count;
    } cases[] = {
        {"ほん", "本", 1}, {"ひと", "人", 1}, {"つう", "通", 0}, {"こん", "婚", 0}, {"あu", "会", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(counts[db::weight_key(sj(c.reading), sj(c.word))], c.count);
    }
    EXPECT_EQ(figures.tokens, 4);
    EXPECT_EQ(forms[db::weight_key(sj("よんで"), sj("読んで"))], 1);  // the inflected run goes on as before
}

// Each package's counts are scaled by (largest / its tokens) to the power
// PACKAGE_BALANCE; without packages, or within one, tokens count as they are.
TEST(DicbuildSelection, SmallerPackagesCountForMore) {
    TempDir dir;
    std::string large = dir / "large.txt", small = dir / "small.txt";
    {
        std::ofstream out(large);
        for (int i = 0; i < 200; ++i) out << "辞書" << i << "番目を変換します。\n";
    }
    std::ofstream(small) << "漢字を変換します。\n";  // two tokens: 漢字, 変換
    auto count = [&](const std::vector<int>* packages) {
        db::WordCounts counts;
        db::CorpusFigures figures;
        std::string error;
        EXPECT_TRUE(
            db::count_corpus({large, small}, nullptr, &counts, &figures, nullptr, &error, nullptr, packages))
            << error;
        return counts;
    };
    const std::string kanji = db::weight_key(sj("かんじ"), sj("漢字")),
                      dictionary = db::weight_key(sj("じしょ"), sj("辞書"));
    db::WordCounts plain = count(nullptr);
    long tokens = 0;
    for (const auto& [key, n] : plain) tokens += n;
    EXPECT_EQ(plain[kanji], 1);
    EXPECT_EQ(plain[dictionary], 200);
    std::vector<int> one = {0, 0}, two = {0, 1};
    EXPECT_EQ(count(&one), plain);
    db::WordCounts balanced = count(&two);
    int scaled = static_cast<int>(std::lround(std::pow((tokens - 2) / 2.0, db::PACKAGE_BALANCE)));
    EXPECT_GT(scaled, 1);
    EXPECT_EQ(balanced[kanji], scaled);
    EXPECT_EQ(balanced[dictionary], 200);  // the largest package's counts stay
    EXPECT_EQ(balanced[db::weight_key(sj("へんかん"), sj("変換"))], 200 + scaled);
}

// The conversion looks a reading up whole first, and longer readings before
// shorter ones. A rare entry whose reading is a used word and a particle
// goes (きょうは /教派/ would come before 今日 + は, めいn /滅入/ before 名 +
// の), but not a verb's line that the text uses (こn /込/) or whose ん form
// is common (のn /飲/). A line that would hide a used inflected word gets it:
// the whole reading (ふくむ: 含む), a longer one (いって: 行って), or an
// okuri-ari line of a longer stem (もっt: 持っ). Withheld words go last, and
// a line of nothing else goes.
TEST(DicbuildSelection, WholeReadingsDoNotHideUsedWords) {
    std::vector<db::SourceEntry> source = {
        entry("きょう", {"今日", "京"}, false),
        entry("きょうは", {"教派"}, false),
        entry("きょうと", {"京都"}, false),
        entry("めい", {"名", "命"}, false),
        entry("めいn", {"滅入"}, true),
        entry("の", {"野", "之"}, false),
        entry("のn", {"飲", "呑"}, true),
        entry("こ", {"個", "子"}, false),
        entry("こn", {"込", "混"}, true),
        entry("ふくむ", {"服務"}, false),
        entry("ふくm", {"含"}, true),
        entry("よい", {"宵"}, false),
        entry("よi", {"良"}, true),
        entry("いって", {"一手"}, false),
        entry("いt", {"行", "言"}, true),
        entry("もっt", {"以"}, true),
        entry("もt", {"持"}, true),
        entry("えた", {"穢多"}, false),
        entry("えt", {"得"}, true),
        entry("つんぼ", {"聾"}, false),
    };
    db::WordCounts counts;
    auto count = [&counts](const char* reading, const char* word, int n) {
        counts[db::weight_key(sj(reading), sj(word))] = n;
    };
    count("きょう", "今日", 500);
    count("きょうと", "京都", 6);  // rare, but used: it stays
    count("めい", "名", 400);
    count("の", "野", 400);
    count("こ", "個", 300);
    count("こn", "込", 1);
    db::WordWeights weights;
    weights[db::weight_key(sj("のn"), sj("飲"))] = db::cost_weight(5561);  // ipadic's cost of 飲ん
    db::WordCounts forms;                                                  // inflected words as they stand
    forms[db::weight_key(sj("ふくむ"), sj("含む"))] = 30;
    forms[db::weight_key(sj("よい"), sj("良い"))] = 1;  // once is enough before an unused word
    forms[db::weight_key(sj("いって"), sj("行って"))] = 4;
    forms[db::weight_key(sj("もっt"), sj("持っ"))] = 6;  // 持っ followed by a t: 持った
    forms[db::weight_key(sj("えた"), sj("得た"))] = 2;
    db::WithheldWords withheld = {db::weight_key(sj("えた"), sj("穢多")),
                                  db::weight_key(sj("つんぼ"), sj("聾"))};
    struct Case {
        const char* reading;
        std::vector<std::string> valued;  // the built line (UTF-8); empty when it goes
        std::vector<std::string> as_source;
    } cases[] = {
        {"きょうは", {}, {"教派"}},
        {"きょうと", {"京都"}, {"京都"}},
        {"めいn", {}, {"滅入"}},
        {"めい", {"名", "命"}, {"名", "命"}},
        {"のn", {"飲", "呑"}, {"飲", "呑"}},
        {"こn", {"込", "混"}, {"込", "混"}},
        {"ふくむ", {"含む", "服務"}, {"服務"}},
        {"よい", {"良い", "宵"}, {"宵"}},
        {"よi", {"良"}, {"良"}},
        {"いって", {"行って", "一手"}, {"一手"}},
        {"もっt", {"持っ", "以"}, {"以"}},
        {"えた", {"得た", "穢多"}, {"穢多"}},
        {"つんぼ", {}, {"聾"}},
    };
    db::BuildResult valued =
        db::select_entries(source, weights, counts, db::Selection::valued, forms, withheld);
    db::BuildResult whole =
        db::select_entries(source, weights, counts, db::Selection::unlimited, forms, withheld);
    EXPECT_EQ(valued.hiding_dropped, 2);
    EXPECT_EQ(valued.withheld_dropped, 1);
    EXPECT_EQ(valued.withheld_moved, 1);  // by the counts alone 穢多 would lead: 得た is counted twice
    std::string dic, idx, whole_dic, whole_idx;
    db::write_dictionary(valued, &dic, &idx);
    db::write_dictionary(whole, &whole_dic, &whole_idx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        std::vector<std::string> got, as_source;
        for (const auto& w : lookup(dic, idx, sj(c.reading))) got.push_back(u8(w));
        for (const auto& w : lookup(whole_dic, whole_idx, sj(c.reading))) as_source.push_back(u8(w));
        EXPECT_EQ(got, c.valued);
        EXPECT_EQ(as_source, c.as_source);  // the comparison pairs keep the source as it is
    }
}

// Inflected words the training text never shows, made from ipadic's
// conjugated forms with the endings typed on after them, join the line the
// conversion finds first for them: a whole reading (よんだ: 読んだ, with the
// voiced ending after ん; たべ: 食べ for 食べました), or an okuri-ari line of a
// longer stem (もっt: 持っ). They go after the words the text shows (勝手) and
// after those ipadic rates more common (末 before 吸え, from 吸えば); of two
// forms, the one whose stem the source's stem line puts first (かt /買/勝/:
// 買っ before 勝っ, which ipadic rates more common). Lines past the stem's
// own (か after かk, for 書かない) get nothing, nor does a line of withheld
// words alone (めくら, for 捲らない), which still goes; the comparison cuts
// keep the source as it is. read_ipadic gives only the common rows.
TEST(DicbuildSelection, ConjugatedFormsJoinTheLinesThatHideThem) {
    std::vector<db::SourceEntry> source = {
        entry("よm", {"読"}, true),   entry("よんだ", {"四田"}, false), entry("よんた", {"四太"}, false),
        entry("たb", {"食"}, true),   entry("たべ", {"田部"}, false),   entry("もt", {"持"}, true),
        entry("もっt", {"以"}, true), entry("かt", {"買", "勝"}, true), entry("かって", {"勝手"}, false),
        entry("すw", {"吸"}, true),   entry("すえ", {"末"}, false),     entry("かk", {"書"}, true),
        entry("か", {"蚊"}, false),   entry("めくr", {"捲"}, true),     entry("めくら", {"盲"}, false),
    };
    auto row = [](const char* surface, const char* reading, const char* type, const char* form, int cost) {
        db::IpadicRow r;
        r.surface = sj(surface);
        r.reading = sj(reading);
        r.pos = sj("動詞");
        r.cost = cost;
        r.conjugation_type = sj(type);
        r.conjugation = sj(form);
        return r;
    };
    std::vector<db::IpadicRow> conjugated = {
        row("読ん", "ヨン", "五段・マ行", "連用タ接続", 6093),
        row("食べ", "タベ", "一段", "連用形", 7387),
        row("持っ", "モッ", "五段・タ行", "連用タ接続", 5000),
        row("勝っ", "カッ", "五段・タ行", "連用タ接続", 5661),
        row("買っ", "カッ", "五段・ワ行促音便", "連用タ接続", 6055),
        row("吸え", "スエ", "五段・ワ行促音便", "仮定形", 7413),
        row("書か", "カカ", "五段・カ行イ音便", "未然形", 7000),
        row("捲ら", "メクラ", "五段・ラ行", "未然形", 7000),
    };
    db::WithheldWords withheld = {db::weight_key(sj("めくら"), sj("盲"))};
    db::WordWeights weights;
    weights[db::weight_key(sj("すえ"), sj("末"))] = db::cost_weight(6189);
    db::WordCounts counts;
    counts[db::weight_key(sj("かって"), sj("勝手"))] = 50;
    struct Case {
        const char* reading;
        std::vector<std::string> valued;  // the built line (UTF-8)
    } cases[] = {
        {"よんだ", {"読んだ", "四田"}},
        {"よんた", {"四太"}},
        {"たべ", {"食べ", "田部"}},
        {"もっt", {"持っ", "以"}},
        {"かって", {"勝手", "買って", "勝って"}},
        {"すえ", {"末", "吸え"}},
        {"か", {"蚊"}},
        {"めくら", {}},
    };
    db::BuildResult valued =
        db::select_entries(source, weights, counts, db::Selection::valued, {}, withheld, conjugated);
    db::BuildResult whole =
        db::select_entries(source, weights, counts, db::Selection::unlimited, {}, withheld, conjugated);
    std::string dic, idx, whole_dic, whole_idx;
    db::write_dictionary(valued, &dic, &idx);
    db::write_dictionary(whole, &whole_dic, &whole_idx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        std::vector<std::string> got;
        for (const auto& w : lookup(dic, idx, sj(c.reading))) got.push_back(u8(w));
        EXPECT_EQ(got, c.valued);
        EXPECT_EQ(lookup(whole_dic, whole_idx, sj(c.reading)).size(), 1u);
    }

    TempDir dir;
    std::system(("mkdir '" + dir.path() + "/ipadic'").c_str());
    std::ofstream(dir.path() + "/ipadic/Verb.csv", std::ios::binary)
        << euc("遊ん,758,758,7266,動詞,自立,*,*,五段・バ行,連用タ接続,遊ぶ,アソン,アソン\n"
               "弄ん,758,758,9279,動詞,自立,*,*,五段・バ行,連用タ接続,弄ぶ,モテアソン,モテアソン\n");
    db::EucToSjis conv;
    std::vector<db::IpadicRow> rows;
    int n = 0;
    std::string error;
    ASSERT_TRUE(db::read_ipadic(dir.path() + "/ipadic", conv, &weights, &n, &error, &rows)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(u8(rows[0].surface), "遊ん");
    EXPECT_EQ(u8(rows[0].conjugation_type), "五段・バ行");
    EXPECT_EQ(u8(rows[0].conjugation), "連用タ接続");
}

// The list the build uses: every word of it is a word of the source under
// its reading, and none of them comes first in the built dictionary.
TEST(DicbuildBuilt, WithheldWordsNeverComeFirst) {
    db::WithheldWords withheld;
    std::string error;
    ASSERT_TRUE(db::read_withheld_words(std::string(MIV_SOURCE_DIR) + "/tools/dicbuild/withheld.txt",
                                        &withheld, &error))
        << error;
    ASSERT_GT(withheld.size(), 10u);
    std::string dir = std::string(MIV_BINARY_DIR) + "/dic";
    std::string dic = read_all(dir + "/jisyo.dic"), idx = read_all(dir + "/jisyo.idx");
    for (const auto& key : withheld) {
        std::string reading = key.substr(0, key.find('\0')), word = key.substr(key.find('\0') + 1);
        SCOPED_TRACE(u8(reading));
        std::vector<std::string> got = lookup(dic, idx, reading);
        if (!got.empty()) {
            EXPECT_NE(got[0], word);
        }
    }
    EXPECT_EQ(lookup(dic, idx, sj("えた")), (std::vector<std::string>{sj("得た"), sj("穢多")}));
    TempDir dir2;
    std::ofstream(dir2 / "bad.txt") << "# a comment\nえた\n";
    EXPECT_FALSE(db::read_withheld_words(dir2 / "bad.txt", &withheld, &error));
    EXPECT_NE(error.find("bad.txt:2:"), std::string::npos) << error;
}

TEST(DicbuildBuilt, PassesTheCheckerProgram) {
    std::string dir = std::string(MIV_BINARY_DIR) + "/dic";
    RunResult r = run(std::string(MIV_DICHECK_PROGRAM) + " " + dir + "/jisyo.dic " + dir + "/jisyo.idx");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(": good: "), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1);

    std::string dic = read_all(dir + "/jisyo.dic"), idx = read_all(dir + "/jisyo.idx");
    db::CheckResult check = db::check_dictionary(dic, idx);
    EXPECT_EQ(check.problem_count, 0);
    EXPECT_LE(check.largest_range, db::WINDOW_SIZE);
    EXPECT_LE(idx.size() / db::INDEX_RECORD_SIZE, static_cast<size_t>(db::INDEX_CAPACITY));
    EXPECT_GT(check.lines, 60000);  // the most a good selection fits is near 66,000
}

TEST(DicbuildBuilt, CommonWordsHaveTheirReadings) {
    std::string dir = std::string(MIV_BINARY_DIR) + "/dic";
    std::string dic = read_all(dir + "/jisyo.dic"), idx = read_all(dir + "/jisyo.idx");
    struct Case {
        const char* reading;
        const char* word;
        bool first;  // shown by the first Space
    } cases[] = {
        // Not first: 感じ and 渡し (渡す) are more common in the training text.
        {"かんじ", "漢字", false}, {"にほんご", "日本語", true},  {"とうきょう", "東京", true},
        {"かk", "書", true},       {"おもu", "思", true},         {"いk", "行", true},
        {"みr", "見", true},       {"つかw", "使", true},         {"たかi", "高", true},
        {"うつくs", "美", true},   {"へんかん", "変換", true},    {"にゅうりょく", "入力", true},
        {"じしょ", "辞書", true},  {"しゅうせい", "修正", false}, {"せってい", "設定", true},
        {"かんがe", "考", true},   {"わたし", "私", false},       {"がっこう", "学校", true},
        {"ひと", "人", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        std::vector<std::string> got = lookup(dic, idx, sj(c.reading));
        auto at = std::find(got.begin(), got.end(), sj(c.word));
        ASSERT_NE(at, got.end()) << c.word;
        if (c.first) {
            EXPECT_EQ(at, got.begin());
        }
    }
}

TEST(DicbuildBuilt, MeasurementPairsOnRequest) {
    TempDir naive, unlimited;
    RunResult n = run(std::string(MIV_DICBUILD_PROGRAM) + " --naive " + naive.path());
    ASSERT_EQ(n.status, 0) << n.output;
    RunResult u = run(std::string(MIV_DICBUILD_PROGRAM) + " --unlimited " + unlimited.path());
    ASSERT_EQ(u.status, 0) << u.output;
    EXPECT_NE(u.output.find("[unlimited]"), std::string::npos) << u.output;
    std::string checker = MIV_DICHECK_PROGRAM;
    EXPECT_EQ(run(checker + " " + naive.path() + "/jisyo.dic " + naive.path() + "/jisyo.idx").status, 0);
    std::string all = unlimited.path() + "/jisyo.dic " + unlimited.path() + "/jisyo.idx";
    EXPECT_EQ(run(checker + " " + all).status, 1);
    EXPECT_EQ(run(checker + " --no-window-limit " + all).status, 0);
    // The whole source is more than twice what fits.
    EXPECT_GT(read_all(unlimited.path() + "/jisyo.dic").size(), 3000000u);
}

// The builder end to end on a tiny SKK file and a tiny ipadic folder.
TEST(DicbuildBuilt, TinySourcesGiveTheExpectedPair) {
    TempDir dir;
    std::ofstream(dir.path() + "/SKK-JISYO.T", std::ios::binary)
        << euc(";; -*- coding: euc-jp -*-\n;; header comment\n;; okuri-ari entries.\n"
               "かk /書;write/掛/\n;; okuri-nasi entries.\n"
               "ao /(concat \"a\\057o\")/\nかんじ /漢字/感じ/\nだい#かい /第#1回/\nきょう /今日/京/\n");
    std::system(("mkdir '" + dir.path() + "/ipadic'").c_str());
    std::ofstream(dir.path() + "/ipadic/Noun.csv", std::ios::binary)
        << euc("漢字,1285,1285,3000,名詞,一般,*,*,*,*,漢字,カンジ,カンジ\n");
    std::string command = std::string(MIV_DICBUILD_PROGRAM) + " --skk " + dir.path() +
                          "/SKK-JISYO.T --ipadic " + dir.path() + "/ipadic " + dir.path() + "/out";
    RunResult r = run(command);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("3 kana entries (1 okuri-ari)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("kept 3 of 3 entries"), std::string::npos) << r.output;
    EXPECT_EQ(read_all(dir.path() + "/out/jisyo.dic"),
              sj("かk /書/掛/\r\nかんじ /漢字/感じ/\r\nきょう /今日/京/\r\n"));
    const std::string idx = read_all(dir.path() + "/out/jisyo.idx");
    // か at 0, き at 33 (13 + 20 bytes), the closing record at 51 (+ 18).
    EXPECT_EQ(idx, std::string("\xA9\x82\0\0\0\0\xAB\x82\x21\0\0\0\0\0\x33\0\0\0", 18));

    // A withheld word goes last and the builder says so; a list it cannot
    // read stops it before anything is written.
    std::ofstream(dir / "withheld.txt") << "# test\nきょう 今日\n";
    r = run(command + " --withhold " + (dir / "withheld.txt"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("withheld words: 1 lines no longer begin with one"), std::string::npos)
        << r.output;
    EXPECT_NE(read_all(dir.path() + "/out/jisyo.dic").find(sj("きょう /京/今日/\r\n")), std::string::npos);
    r = run(command + " --withhold " + (dir / "none.txt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot read " + (dir / "none.txt")), std::string::npos) << r.output;

    // A file without the okuri-nasi section is no SKK dictionary.
    std::ofstream(dir.path() + "/SKK-JISYO.T", std::ios::binary | std::ios::trunc) << "plain text\n";
    r = run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("not an SKK dictionary"), std::string::npos) << r.output;
}

TEST(DicbuildBuilt, ToolsReportTheirErrors) {
    TempDir out;
    RunResult missing =
        run(std::string(MIV_DICBUILD_PROGRAM) + " --skk /nonexistent/SKK-JISYO.L " + out.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read /nonexistent/SKK-JISYO.L"), std::string::npos)
        << missing.output;
    EXPECT_FALSE(std::ifstream(out.path() + "/jisyo.dic").good());
    RunResult no_file = run(std::string(MIV_DICHECK_PROGRAM) + " /nonexistent.dic /nonexistent.idx");
    EXPECT_EQ(no_file.status, 1);
    EXPECT_NE(no_file.output.find("cannot read /nonexistent.dic"), std::string::npos);
    EXPECT_EQ(run(std::string(MIV_DICHECK_PROGRAM) + " only-one").status, 2);

    // A corpus list names its files plainly; a pattern without files is an error.
    std::vector<std::string> files;
    std::string error;
    std::ofstream(out.path() + "/list")
        << "# comment\ntrain " << out.path() << "/list\nheldout /nonexistent/*.gz\n";
    EXPECT_TRUE(db::read_corpus_list(out.path() + "/list", "train", &files, &error)) << error;
    EXPECT_EQ(files, std::vector<std::string>{out.path() + "/list"});
    EXPECT_FALSE(db::read_corpus_list(out.path() + "/list", "heldout", &files, &error));
    EXPECT_NE(error.find("no files match /nonexistent/*.gz"), std::string::npos) << error;
    std::ofstream(out.path() + "/bad") << "learn /usr/share/*\n";
    EXPECT_FALSE(db::read_corpus_list(out.path() + "/bad", "train", &files, &error));
    EXPECT_NE(error.find("bad:1:"), std::string::npos) << error;

    // Named packages keep only the files dpkg lists for them: apt's Japanese
    // man pages lie beside manpages-ja's and are left out.
    std::ofstream(out.path() + "/owned") << "train /usr/share/man/ja/man[1-9]/*.gz manpages-ja\n"
                                         << "heldout " << out.path() << "/list manpages-ja\n"
                                         << "train /usr/share/man/ja/man1/*.gz no-such-package-here\n";
    files.clear();
    std::string outside;
    std::ifstream apt_files("/var/lib/dpkg/info/apt.list");
    for (std::string path; std::getline(apt_files, path);)
        if (path.rfind("/usr/share/man/ja/man", 0) == 0 && path.size() > 3 &&
            path.compare(path.size() - 3, 3, ".gz") == 0)
            outside = path;
    ASSERT_FALSE(outside.empty()) << "apt ships Japanese man pages";
    EXPECT_FALSE(db::read_corpus_list(out.path() + "/owned", "train", &files, &error));
    EXPECT_NE(error.find("owned:3: package no-such-package-here is not installed"), std::string::npos)
        << error;
    EXPECT_GT(files.size(), 500u);
    EXPECT_EQ(std::find(files.begin(), files.end(), outside), files.end()) << outside;
    EXPECT_FALSE(db::read_corpus_list(out.path() + "/owned", "heldout", &files, &error));
    EXPECT_NE(error.find("owned:2: no files match"), std::string::npos) << error;
}
