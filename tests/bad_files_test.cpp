// Damaged font, index and dictionary files, each given to the real program:
// it either works as far as the data allows or refuses to start with one
// line on standard output. It never crashes, overruns a buffer (the
// sanitizer build runs these too) or writes anywhere but inside a line of
// the dictionary.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// ---- Fonts -----------------------------------------------------------------

int record_size() { return is_14_dot() ? 28 : 32; }

std::string fixture_font(int records) {
    TempDir scratch;
    write_fixture_font(scratch / "font", is_14_dot() ? 14 : 16, records);
    return read_file(scratch / "font");
}

struct FontCase {
    const char* name;
    std::string bytes;
};

// A screen's worth of every kind of full-width character: symbols, kana,
// level-1 and level-2 kanji, the user-defined lead bytes and a code with an
// invalid second byte, twice, so that paging moves over them.
std::string full_width_document() {
    std::string line =
        sjis("、あア亜腕弌鰐") + "\x88\x9f\x98\x9f\xea\xa4\xf0\x40\xfc\xfc\x81\x7f\x82\x20\r\n";
    std::string text;
    for (int i = 0; i < 20; ++i) text += line;
    return text;
}

TEST(BadFiles, DamagedFontsDrawWhatTheyHold) {
    const std::vector<FontCase> cases = {
        {"0 bytes", ""},
        {"less than one record", std::string(static_cast<size_t>(record_size() - 1), '\xff')},
        {"100 records", fixture_font(100)},
        {"3488 records, one short of the resident part", fixture_font(3488)},
        {"3489 records and half of one more",
         fixture_font(3489) + std::string(static_cast<size_t>(record_size() / 2), '\x55')},
        {"not a multiple of the record size", fixture_font(600) + "\x01\x02\x03"},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / (is_14_dot() ? "font/font.14" : "font/font.16"), c.bytes);
        std::string text = full_width_document();
        write_file(dir / "memo.txt", text);
        ProcessResult r = run_installed_script(
            dir.path(), "@first PgDn PgDn Ctrl+E End Left Ctrl+T F1 Esc F2 y F3", {"memo.txt"}, dir / "shot");
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(read_file(dir / "memo.txt"), text);
        EXPECT_TRUE(file_exists_on_disk(dir / "shot-first.txt"));
    }
}

// ---- Index and dictionary --------------------------------------------------

constexpr uint16_t KA = 0x82A9;    // か
constexpr uint16_t TO = 0x82C6;    // と
constexpr uint16_t NONE = 0x0000;  // a closing record: no reading begins with it

// The か range, then the と range.
const std::string KA_LINES =
    dic_line("かk /書/") + dic_line("かく /角/核/") + dic_line("かんじ /漢字/感じ/幹事/");
const std::string TO_LINES = dic_line("とうきょう /東京/");
const std::string GOOD_DIC = KA_LINES + TO_LINES;
const std::string GOOD_IDX = index_record(KA, 0) + index_record(TO, static_cast<uint32_t>(KA_LINES.size())) +
                             index_record(NONE, static_cast<uint32_t>(GOOD_DIC.size()));

// Types かんじ and takes the second candidate (learning moves it to the
// front of its line), then とうきょう and the first; saves and quits.
const std::string KEYS = "\"kanji\" Space Space Enter \"toukyou\" Space Enter F2 y F3";

// What the document can hold afterwards: each reading converted, or left as
// kana where the damaged files do not give it.
const std::vector<std::string> ANY_OUTCOME = {"感じ東京", "かんじ東京", "感じとうきょう", "かんじとうきょう"};

struct DictionaryCase {
    const char* name;
    std::string index;
    std::string dictionary;
    std::vector<std::string> documents;  // what the document may hold (UTF-8)
    bool may_refuse;                     // refusing to start is acceptable
};

std::string filler_lines(size_t bytes) {
    // Lines of か readings that sort between かk and かく: かあ100000, かあ100001, ...
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
        std::string reading = sjis("かあ") + std::to_string(100000 + i);
        out += reading + " /" + std::string(40, 'x') + "/\r\n";
    }
    return out;
}

std::vector<DictionaryCase> dictionary_cases() {
    const uint32_t ka_end = static_cast<uint32_t>(KA_LINES.size());
    const uint32_t end = static_cast<uint32_t>(GOOD_DIC.size());
    std::vector<DictionaryCase> cases;
    cases.push_back({"an index of 0 bytes", "", GOOD_DIC, {"かんじとうきょう"}, true});
    cases.push_back({"an index of 5 bytes", GOOD_IDX.substr(0, 5), GOOD_DIC, {"かんじとうきょう"}, true});
    {
        // 98 records of characters nobody types, then か, と and the closing one: 101 in all.
        std::string idx;
        for (int i = 0; i < 98; ++i) idx += index_record(static_cast<uint16_t>(0x8140 + i), 0);
        std::string idx100 = idx.substr(6) + GOOD_IDX;  // 97 + 3 = 100 records
        cases.push_back({"an index of 100 records", idx100, GOOD_DIC, {"感じ東京"}, false});
        cases.push_back({"an index of 101 records", idx + GOOD_IDX, GOOD_DIC, ANY_OUTCOME, true});
        std::string idx_late = idx.substr(6) + index_record(TO, ka_end) + index_record(0x8199, end) +
                               index_record(KA, 0) + index_record(NONE, end);
        cases.push_back({"a record after the 100th", idx_late, GOOD_DIC, {"かんじ東京", "感じ東京"}, true});
    }
    cases.push_back({"offsets past the end of the dictionary",
                     index_record(KA, 0) + index_record(TO, ka_end) + index_record(NONE, end + 5000),
                     GOOD_DIC, ANY_OUTCOME, true});
    cases.push_back({"a range that starts past the end",
                     index_record(KA, 0) + index_record(TO, end + 100) + index_record(NONE, end + 200),
                     GOOD_DIC,
                     {"感じとうきょう"},
                     true});
    cases.push_back({"offsets going backwards",
                     index_record(KA, ka_end) + index_record(TO, 0) + index_record(NONE, end), GOOD_DIC,
                     ANY_OUTCOME, true});
    cases.push_back({"an offset near 4 GB",
                     index_record(KA, 0) + index_record(TO, 0xFFFFFFF0u) + index_record(NONE, 0xFFFFFFFFu),
                     GOOD_DIC, ANY_OUTCOME, true});
    {
        std::string big = dic_line("かk /書/") + filler_lines(30000) + dic_line("かく /角/核/") +
                          dic_line("かんじ /漢字/感じ/幹事/");
        uint32_t big_end = static_cast<uint32_t>(big.size());
        cases.push_back({"a range over 26,624 bytes",
                         index_record(KA, 0) + index_record(TO, big_end) +
                             index_record(NONE, big_end + static_cast<uint32_t>(TO_LINES.size())),
                         big + TO_LINES, ANY_OUTCOME, true});
    }
    cases.push_back(
        {"no closing record", index_record(KA, 0) + index_record(TO, ka_end), GOOD_DIC, ANY_OUTCOME, true});
    {
        std::string long_line = sjis("かあ /") + std::string(1100, 'y') + "/\r\n";
        std::string dic = dic_line("かk /書/") + long_line + dic_line("かく /角/核/") +
                          dic_line("かんじ /漢字/感じ/幹事/") + TO_LINES;
        uint32_t to = static_cast<uint32_t>(dic.size() - TO_LINES.size());
        cases.push_back({"a line over 1,023 bytes before the reading",
                         index_record(KA, 0) + index_record(TO, to) +
                             index_record(NONE, static_cast<uint32_t>(dic.size())),
                         dic,
                         {"感じ東京", "かんじ東京"},
                         true});
        std::string long_candidates = sjis("かんじ /漢字/感じ/") + std::string(1100, 'z') + "/\r\n";
        std::string dic2 = dic_line("かk /書/") + long_candidates + TO_LINES;
        uint32_t to2 = static_cast<uint32_t>(dic2.size() - TO_LINES.size());
        cases.push_back({"a line over 1,023 bytes holding the reading",
                         index_record(KA, 0) + index_record(TO, to2) +
                             index_record(NONE, static_cast<uint32_t>(dic2.size())),
                         dic2,
                         {"感じ東京", "かんじ東京"},
                         true});
    }
    {
        std::string dic = TO_LINES + KA_LINES;
        dic.resize(dic.size() - 2);  // no CR LF after the last line
        uint32_t ka = static_cast<uint32_t>(TO_LINES.size());
        cases.push_back({"no line end at the end of the file",
                         index_record(TO, 0) + index_record(KA, ka) +
                             index_record(NONE, static_cast<uint32_t>(dic.size())),
                         dic,
                         {"感じ東京"},
                         true});
    }
    {
        std::string reversed =
            dic_line("かんじ /漢字/感じ/幹事/") + dic_line("かく /角/核/") + dic_line("かk /書/");
        cases.push_back({"unsorted lines in a small range",
                         index_record(KA, 0) + index_record(TO, ka_end) + index_record(NONE, end),
                         reversed + TO_LINES,
                         {"感じ東京"},
                         true});
    }
    {
        std::string dic = GOOD_DIC + "\x82";
        cases.push_back({"a lead byte at the end of the file",
                         index_record(KA, 0) + index_record(TO, ka_end) +
                             index_record(NONE, static_cast<uint32_t>(dic.size())),
                         dic,
                         {"感じ東京"},
                         true});
        std::string dic2 = KA_LINES + sjis("とうきょう /東京/") + "\x82";
        cases.push_back({"a lead byte at the end of the last candidate line",
                         index_record(KA, 0) + index_record(TO, ka_end) +
                             index_record(NONE, static_cast<uint32_t>(dic2.size())),
                         dic2, ANY_OUTCOME, true});
    }
    cases.push_back({"a dictionary of 0 bytes", GOOD_IDX, "", {"かんじとうきょう"}, true});
    cases.push_back({"lines without slashes",
                     index_record(KA, 0) + index_record(NONE, 12),
                     sjis("かんじ 漢字\r\n") + sjis("かんじ"),
                     {"かんじとうきょう"},
                     true});
    return cases;
}

TEST(BadFiles, DamagedDictionariesWorkAsFarAsTheyCanOrAreRefused) {
    for (const DictionaryCase& c : dictionary_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "dic/jisyo.idx", c.index);
        write_file(dir / "dic/jisyo.dic", c.dictionary);
        ProcessResult r = run_installed_script(dir.path(), KEYS, {"memo.txt"});
        EXPECT_EQ(r.errors, "");
        // Learning rewrites lines in place: the file never grows or shrinks.
        EXPECT_EQ(read_file(dir / "dic/jisyo.dic").size(), c.dictionary.size());
        if (r.status != 0) {
            EXPECT_TRUE(c.may_refuse) << "refused: " << r.output;
            EXPECT_EQ(r.status, 255) << r.output;
            // One line on standard output, maybe after an empty one.
            std::string out = r.output;
            while (!out.empty() && out[0] == '\n') out.erase(0, 1);
            EXPECT_FALSE(out.empty());
            EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
            EXPECT_FALSE(file_exists_on_disk(dir / "memo.txt"));
            continue;
        }
        EXPECT_EQ(r.output, "");
        std::string document = utf8(read_file(dir / "memo.txt"));
        bool expected = false;
        for (const auto& d : c.documents) expected = expected || document == d;
        EXPECT_TRUE(expected) << "document: " << document;
    }
}

}  // namespace
