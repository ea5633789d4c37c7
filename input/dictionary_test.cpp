#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dictionary_fixture.h"
#include "input/input.h"

namespace {

// Sorted lines "<prefix>NNNN /x/" filling exactly total bytes; the last
// line takes up what is left (total must be at least 14 bytes when the
// prefix is two full-width characters).
std::string filler(const std::string& utf8_prefix, size_t total) {
    // Sizes count Shift-JIS bytes, so the prefix is converted before anything is measured: two
    // full-width characters are 4 bytes, and a whole line with number, candidate and CR LF is 14.
    std::string prefix = sjis(utf8_prefix);
    std::string out;
    for (int i = 0;; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        std::string line = prefix + number + " /x/\r\n";
        // Stopping while less than two lines' worth is left means the remainder is never shorter
        // than one line, so the subtraction cannot wrap. With total 30 and 14-byte lines, the
        // first line leaves 16, which is below 28, and the last line gets 16 - 14 + 1 = 3 x's to
        // fill exactly 16 bytes.
        if (total - out.size() < 2 * line.size()) {
            line = prefix + number + " /" + std::string(total - out.size() - line.size() + 1, 'x') + "/\r\n";
            return out + line;
        }
        out += line;
    }
}

// One line with its reading and first candidate, padded with a candidate of
// x's to exactly total bytes.
std::string line_of_length(const std::string& utf8_start, size_t total) {
    std::string start = sjis(utf8_start);
    // The 3 subtracted bytes are the closing slash, CR and LF. total must be at least the
    // converted start plus 3, or the unsigned count wraps. For かんじ /漢字/ the start is 13 bytes, so
    // a total of 290 takes 274 x's.
    return start + std::string(total - start.size() - 3, 'x') + "/\r\n";
}

// The range of か alone, from 0 to the end of dic.
std::string index_of_one_range(const std::string& dic) {
    // The second record is the closing one: its first character is 0 and its offset, the size of
    // dic, ends か's range.
    return index_record(first_char_of("か"), 0) + index_record(0, static_cast<uint32_t>(dic.size()));
}

// Byte offset of the first line that begins with the given text, or -1. Searching for the text
// behind a line feed rules out matches in the middle of a line; the first line has no line feed
// before it and is compared separately.
int32_t position_of(const std::string& dic, const std::string& utf8_line_start) {
    std::string start = sjis(utf8_line_start);
    if (dic.compare(0, start.size(), start) == 0) return 0;
    size_t at = dic.find("\n" + start);
    return at == std::string::npos ? -1 : static_cast<int32_t>(at + 1);
}

}  // namespace

// Works with two ranges of 10-byte lines, so line n of a range lies 10 * n bytes after the range
// begins. One index record is spelled out byte by byte, so that its byte order is checked
// independently of the index_record helper.
TEST_F(DictionaryFiles, IndexRecordsAreLittleEndianAndBoundTheirRanges) {
    std::string dic;
    char line[32];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(line, sizeof line, "%s%02d /x/\r\n", sjis("か").c_str(), i);
        dic += line;  // 10 bytes each: か's range is 0 to 999
    }
    for (int i = 0; i < 80; ++i) {
        std::snprintf(line, sizeof line, "%s%02d /y/\r\n", sjis("き").c_str(), i);
        dic += line;  // き's range is 1,000 to 1,799
    }
    // か is 0x82A9, stored with its second byte first.
    std::string idx = std::string("\xA9\x82\x00\x00\x00\x00", 6) + index_record(first_char_of("き"), 1000) +
                      index_record(0, 1800);
    open_raw(dic, idx);
    // The closing record counts too: two ranges make three records.
    ASSERT_EQ(dictionary.index_count, 3);
    EXPECT_EQ(dictionary.index_records[0].first_char, 0x82A9);
    EXPECT_EQ(dictionary.index_records[1].range_offset, 1000u);

    EXPECT_EQ(find_entry((sjis("か") + "05").c_str()), 50);
    EXPECT_EQ(dictionary.window_start, 0u);
    // window_end is exclusive, the offset where the next range begins.
    EXPECT_EQ(dictionary.window_end, 1000u);
    EXPECT_EQ(find_entry((sjis("か") + "99").c_str()), 990);
    EXPECT_EQ(find_entry((sjis("か") + "00").c_str()), 0);
    EXPECT_EQ(find_entry((sjis("き") + "00").c_str()), 1000);
    EXPECT_EQ(find_entry((sjis("き") + "79").c_str()), 1790);
    EXPECT_EQ(dictionary.window_start, 1000u);
    EXPECT_EQ(dictionary.window_end, 1800u);
    // One past the last reading, き79: the search must run off the end of the range and report
    // nothing.
    EXPECT_EQ(find_entry((sjis("き") + "80").c_str()), -1);

    uint32_t read_before = dictionary.dictionary_bytes_read;
    EXPECT_EQ(find_entry(sjis("く").c_str()), -1);
    EXPECT_EQ(dictionary.dictionary_bytes_read, read_before);  // no record: the file is not read
}

TEST_F(DictionaryFiles, AKeyMatchesOnlyALineWhereASpaceFollowsIt) {
    std::vector<std::string> lines = {"かk /書/", "かん /缶/", "かんじ /漢字/", "にほんご  /日本語/"};
    open_lines(lines);
    // The expected offsets are looked up in the file as written, so the table does not depend on
    // the order in which open_lines stores the lines.
    std::string dic = read_file(dic_path());
    struct Case {
        const char* key;
        const char* line;  // start of the line expected, or nullptr for none
    } cases[] = {
        {"か", nullptr},              // neither かk nor かん
        {"かk", "かk "},              //
        {"かん", "かん "},            //
        {"かん ", nullptr},           // a trailing space needs two spaces in the file
        {"かんじ", "かんじ "},        //
        {"かんじる", nullptr},        // longer than every reading
        {"にほんご ", "にほんご  "},  // the line with two spaces
        {"にほんご", "にほんご  "},   //
        {"きゃ", nullptr},            // no record for き
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The line starts in the table include the space after the reading; without it, かん could
        // also match the line of かんじ.
        int32_t expected = c.line == nullptr ? -1 : position_of(dic, c.line);
        EXPECT_EQ(find_entry(sjis(c.key).c_str()), expected);
    }
}

// Only even numbers are readings, so each odd key falls between two neighbours or after the last
// line and must be missed. The dictionary stops growing at 20,000 bytes, which leaves it inside
// one default window of 26,624.
TEST_F(DictionaryFiles, HalvingFindsEveryLineOfALargeRange) {
    std::string dic;
    std::vector<uint32_t> starts;
    const std::string ka = sjis("か");
    for (int i = 0; dic.size() < 20000; i += 2) {
        char reading[16];
        std::snprintf(reading, sizeof reading, "%04d", i);
        starts.push_back(static_cast<uint32_t>(dic.size()));
        std::string candidates;
        // Varies the count from 1 to 13 candidates of 3 bytes each, giving lines of 13 to 49
        // bytes, so line starts do not fall at regular distances.
        for (int k = 0; k < 1 + (i * 7) % 13; ++k) candidates += sjis("候") + "/";
        dic += ka + reading + " /" + candidates + "\r\n";
    }
    open_raw(dic, index_of_one_range(dic));
    for (size_t n = 0; n < starts.size(); ++n) {
        char reading[16];
        std::snprintf(reading, sizeof reading, "%04d", static_cast<int>(2 * n));
        SCOPED_TRACE(reading);
        EXPECT_EQ(find_entry((ka + reading).c_str()), static_cast<int32_t>(starts[n]));
        // For n = 0 the key is 0001, between the lines of 0000 and 0002.
        std::snprintf(reading, sizeof reading, "%04d", static_cast<int>(2 * n + 1));
        EXPECT_EQ(find_entry((ka + reading).c_str()), -1);
    }
    // Every search after the first worked in the window.
    EXPECT_EQ(dictionary.dictionary_bytes_read, dic.size());
}

// Readings that share prefixes (か, かk, かん, かんじ ...) on lines of very
// different lengths, so the halving steps land at every kind of place: each
// reading is found at its line, and a key that is no reading is not.
TEST_F(DictionaryFiles, EveryReadingOfAGeneratedRangeIsFoundAndNoOtherKey) {
    const std::vector<std::string> tails = {"", "k", "s", sjis("あ"), sjis("か"), sjis("ん"), sjis("じ")};
    const std::string ka = sjis("か");
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        uint32_t state = seed;
        // A small linear congruential generator keeps each seed's dictionary the same on every run
        // and platform; the unsigned arithmetic wraps by definition. The upper 16 bits are used
        // because the low bits of such a generator repeat after short periods. below must not be
        // 0.
        auto next = [&state](uint32_t below) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % below;
        };
        std::vector<std::string> readings;
        while (readings.size() < 1500) {
            std::string reading = ka;
            // Between 0 and 5 tails are added, so か alone occurs as a reading too. The index
            // starts at 1 to pass over the empty tail.
            for (uint32_t k = next(6); k > 0; --k) {
                const std::string& tail = tails[1 + next(static_cast<uint32_t>(tails.size()) - 1)];
                reading += tail;
                if (tail.size() == 1) break;  // a letter only ends a reading
            }
            readings.push_back(reading);
        }
        // The search needs the lines in byte order, and each reading may appear only once here,
        // since a repeated one would have two starts but only one can be returned.
        std::sort(readings.begin(), readings.end());
        readings.erase(std::unique(readings.begin(), readings.end()), readings.end());
        std::string dic;
        std::vector<int32_t> starts;
        for (const std::string& reading : readings) {
            starts.push_back(static_cast<int32_t>(dic.size()));
            std::string candidates = "/";
            // About one line in eight draws from up to 120 candidates, the others from up to 6.
            // Even the longest line, a 12-byte reading with 120 candidates, is 376 bytes and so
            // stays below DICT_LINE_SIZE.
            for (uint32_t k = next(next(8) == 0 ? 120 : 6) + 1; k > 0; --k) candidates += sjis("候") + "/";
            dic += reading + " " + candidates + "\r\n";
        }
        // Cuts after the last line feed that lies inside the window, so the range fits and still
        // ends with a whole line. readings and starts keep their full length, which is why the
        // loop below also compares starts[i] with the new size.
        if (dic.size() > WINDOW_SIZE) dic.resize(dic.rfind('\n', WINDOW_SIZE - 1) + 1);
        // reset_input only forgets the open dictionary file without closing it, so close_all_files
        // has to go with it before the next dictionary is opened.
        reset_input();
        close_all_files();
        open_raw(dic, index_of_one_range(dic));
        for (size_t i = 0; i < readings.size() && starts[i] < static_cast<int32_t>(dic.size()); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(find_entry(readings[i].c_str()), starts[i]);
            std::string absent = readings[i] + "kk";  // a letter only ends a reading
            EXPECT_EQ(find_entry(absent.c_str()), -1);
        }
    }
}

TEST_F(DictionaryFiles, SearchIsNotMisledByWhereAHalvingStepLands) {
    struct Case {
        const char* name;
        std::string dic;
    };
    std::vector<Case> cases;
    {
        // A step sets lo two bytes into かかんじ, whose tail reads like the line of かんじ.
        std::string tail = dic_line("かかんじ /偽/");
        for (int i = 0; i < 20; ++i) tail += filler("かき", 14).replace(4, 4, std::to_string(1000 + i));
        tail += dic_line("かんじ /漢字/");
        // The tail is 15 + 20 * 14 + 15 = 310 bytes and the filler 306, 616 in all. The middle,
        // 308, is two bytes past the start of かかんじ at 306, and from there the bytes read かんじ /偽/.
        cases.push_back({"tail of a line", filler("かあ", tail.size() - 4) + tail});
    }
    {
        // The step lands exactly at the start of かか; the line of かんじ follows it.
        std::string after = dic_line("かか /蚊/") + line_of_length("かんじ /漢字/", 290);
        // after is 11 + 290 = 301 bytes and the filler is as long, so the middle of the 602 bytes
        // is exactly where かか begins.
        cases.push_back({"step at a line start", filler("かあ", after.size()) + after});
    }
    {
        // The line of かんじ is the last and long: a step lands inside it.
        cases.push_back({"inside the last line", filler("かあ", 100) + line_of_length("かんじ /漢字/", 500)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are 616, 602 and 600 bytes. These bounds fail the test if a changed SCAN_SPAN
        // no longer suits the layouts, which were measured for a range of one to two spans.
        ASSERT_GE(c.dic.size(), SCAN_SPAN);
        ASSERT_LT(c.dic.size(), 2 * SCAN_SPAN);
        reset_input();
        close_all_files();
        open_raw(c.dic, index_of_one_range(c.dic));
        EXPECT_EQ(find_entry(sjis("かんじ").c_str()), position_of(c.dic, "かんじ "));
        // Checks the text as well as the offset: a search misled in the first case would offer 偽.
        const char* candidate = next_candidate(sjis("かんじ").c_str(), NEW_SEARCH);
        ASSERT_NE(candidate, nullptr);
        EXPECT_EQ(utf8(candidate), "漢字");
    }
}

TEST_F(DictionaryFiles, SearchesWithTheSameFirstCharacterReadTheFileOnce) {
    open_lines(fixture_dictionary_lines());
    std::string dic = read_file(dic_path());
    // か's range begins at 0, so the offset of the first line after it is also the number of bytes
    // one read of that range costs.
    uint32_t ka_range = static_cast<uint32_t>(position_of(dic, "とうきょう"));  // か's lines come first
    ASSERT_GT(find_entry(sjis("かんじ").c_str()), -1);
    EXPECT_EQ(dictionary.dictionary_bytes_read, ka_range);
    ASSERT_GT(find_entry(sjis("かく").c_str()), -1);
    // A missing reading is also settled in the window, without another read.
    EXPECT_EQ(find_entry(sjis("かき").c_str()), -1);
    EXPECT_EQ(dictionary.dictionary_bytes_read, ka_range);
    ASSERT_GT(find_entry(sjis("にほんご").c_str()), -1);
    uint32_t after_ni = dictionary.dictionary_bytes_read;
    EXPECT_GT(after_ni, ka_range);
    // The window holds one range at a time, so going back to か after に costs the whole か range
    // again.
    ASSERT_GT(find_entry(sjis("かん").c_str()), -1);
    EXPECT_EQ(dictionary.dictionary_bytes_read, after_ni + ka_range);
}

TEST_F(DictionaryFiles, WindowReadsLinesAndBytesAndKeepsWhatItHolds) {
    std::string dic = dic_line("かん /缶/") + dic_line("かんじ /漢字/");
    open_raw(dic, index_of_one_range(dic));
    load_window(0, static_cast<uint32_t>(dic.size()));
    // Byte 5 is the slash after かん and its space. If the second load_window read the file again,
    // the Z would be gone and dictionary_bytes_read would have doubled.
    dictionary.window[5] = 'Z';  // a change made in the window stays while the range does
    load_window(0, static_cast<uint32_t>(dic.size()));
    EXPECT_EQ(dictionary.window[5], 'Z');
    EXPECT_EQ(dictionary.dictionary_bytes_read, dic.size());

    char buf[DICT_LINE_SIZE];
    size_t first = dic_line("かん /缶/").size();
    // The return value is the offset just after the line, here 11, which is where the next line is
    // read from. The second line is 15 bytes, so its result, 26, equals the size of the
    // dictionary.
    EXPECT_EQ(read_dict_line_at(buf, 0), static_cast<int32_t>(first));
    EXPECT_EQ(std::string(buf).substr(std::string(buf).size() - 2), "\r\n");
    EXPECT_EQ(read_dict_line_at(buf, static_cast<uint32_t>(first)), static_cast<int32_t>(dic.size()));
    EXPECT_EQ(dictionary.dict_line_pos, first);
    EXPECT_EQ(utf8(buf), "かんじ /漢字/\r\n");
    // The end of the range is not an empty line: it gives -1.
    EXPECT_EQ(read_dict_line_at(buf, static_cast<uint32_t>(dic.size())), -1);

    dictionary.read_pos = 0;
    EXPECT_EQ(next_dict_byte(), 0x82);  // a byte above 0x7F is not taken for the end
    dictionary.read_pos = static_cast<uint32_t>(dic.size());
    EXPECT_EQ(next_dict_byte(), -1);
    // Reading at the end does not move read_pos, so repeated calls keep returning -1.
    EXPECT_EQ(dictionary.read_pos, dic.size());
}

// Missing files end the program with a message; an index with no whole
// record is an index of none, with which every search finds nothing.
TEST_F(DictionaryFiles, MissingFilesEndTheProgramWithAMessage) {
    const std::string dic = dic_line("かん /缶/");
    const std::string good_index = index_of_one_range(dic);
    struct Case {
        const char* name;
        bool has_index;
        std::string index;
        bool has_dictionary;
        const char* message;  // nullptr: opened, with no record
    } cases[] = {
        {"no index", false, "", true, "ERROR --- cannot open JISYO.IDX !!\n"},
        {"empty index", true, "", true, nullptr},
        {"index of five bytes", true, good_index.substr(0, 5), true, nullptr},
        {"no dictionary", true, good_index, false, "ERROR --- cannot open JISYO.DIC !!\n"},
        {"empty index and no dictionary", true, "", false, "ERROR --- cannot open JISYO.DIC !!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(idx_path().c_str());
        unlink(dic_path().c_str());
        if (c.has_index) write_file(idx_path(), c.index);
        if (c.has_dictionary) write_file(dic_path(), dic);
        OpenResult result = open();
        if (c.message == nullptr) {
            EXPECT_TRUE(result.opened) << result.output;
            EXPECT_EQ(dictionary.index_count, 0);
            EXPECT_EQ(find_entry(sjis("かん").c_str()), -1);
            EXPECT_EQ(dictionary.dictionary_bytes_read, 0u);
        } else {
            EXPECT_FALSE(result.opened);
            EXPECT_EQ(result.status, 255);  // -1
            EXPECT_EQ(result.output, c.message);
        }
        close_all_files();
        reset_input();
    }
}

TEST_F(DictionaryFiles, FilesOnDriveCAreTheFallback) {
    std::string dic = dic_line("かん /缶/");
    std::string c_dir = dir / "data/miv";
    // mkdir makes one level at a time, so data has to exist before data/miv.
    mkdir((dir / "data").c_str(), 0755);
    mkdir(c_dir.c_str(), 0755);
    write_fixture_dictionary(c_dir + "/dic", {"かん /缶/"});
    ASSERT_TRUE(open().opened);
    EXPECT_EQ(find_entry(sjis("かん").c_str()), 0);
}

TEST_F(DictionaryFiles, MalformedFilesAreUsedAsFarAsTheyAllow) {
    struct Case {
        std::string name, dic, idx;
        std::string key;  // UTF-8, or Shift-JIS bytes when raw_key
        int32_t expected;
        bool raw_key = false;
    };
    std::vector<Case> cases;
    const std::string kan = dic_line("かん /缶/");
    {
        // 100 ranges and a closing record, or 101 ranges and a closing record.
        for (int ranges : {100, 101}) {
            // Each range is a single 9-byte line, so range i begins at 9 * i and its first
            // character is 0x8340 + i.
            std::string dic, idx;
            for (int i = 0; i < ranges; ++i) {
                std::string first = {'\x83', static_cast<char>(0x40 + i)};
                idx += index_record(static_cast<uint16_t>(0x8340 + i), static_cast<uint32_t>(dic.size()));
                dic += first + "a /x/\r\n";
            }
            idx += index_record(0, static_cast<uint32_t>(dic.size()));
            std::string name = std::to_string(ranges + 1) + " records";
            // The key's literal is split because a hex escape takes in every hex digit that
            // follows it, and the a would be read as part of \x40.
            cases.push_back({name + ", first", dic, idx,
                             "\x83\x40"
                             "a",
                             0, true});
            // Only INDEX_CAPACITY, 100, records are kept, so in both layouts the 100th range loses
            // the record that would give its end. Its line at 99 * 9 = 891 must be found all the
            // same.
            cases.push_back({name + ", 100th", dic, idx,
                             "\x83\xA3"
                             "a",
                             99 * 9, true});
            // The 101st range has its own record, but beyond the capacity, so its reading counts
            // as absent.
            if (ranges == 101)
                cases.push_back({name + ", 101st", dic, idx,
                                 "\x83\xA4"
                                 "a",
                                 -1, true});
        }
    }
    cases.push_back({"range past the end of the file", kan,
                     index_record(first_char_of("か"), 0) + index_record(0, 100000), "かん", 0});
    {
        std::string dic = dic_line("きあ /木/") + kan;
        // か's range would run from 9 back to 0 and has to be refused, as an unsigned length would
        // wrap. き's range runs from 0 to 22 and stays usable.
        std::string idx = index_record(first_char_of("か"), 9) + index_record(first_char_of("き"), 0) +
                          index_record(0, static_cast<uint32_t>(dic.size()));
        cases.push_back({"offsets going backwards: refused", dic, idx, "かん", -1});
        cases.push_back({"offsets going backwards: the next range", dic, idx, "きあ", 0});
    }
    {
        std::string dic = filler("かあ", 30000);
        std::string idx = index_of_one_range(dic);
        // With 14-byte lines, かあ0010 starts at 140. The other key is かあ2140, whose line exists at
        // 29,960 but lies past the default window of 26,624 bytes.
        cases.push_back({"range over the window: early line", dic, idx, "かあ0010", 140});
        cases.push_back(
            {"range over the window: line past it", dic, idx, "かあ" + std::to_string(30000 / 14 - 2), -1});
    }
    cases.push_back({"no closing record", dic_line("かあ /亜/") + kan, index_record(first_char_of("か"), 0),
                     "かん", static_cast<int32_t>(dic_line("かあ /亜/").size())});
    {
        // The first line is longer than a line buffer of DICT_LINE_SIZE. The line behind it must
        // still be found at 2000, so the search has to go on from the long line's real end.
        std::string dic = line_of_length("かあ /亜/", 2000) + kan;
        std::string idx = index_of_one_range(dic);
        cases.push_back({"line over 1,023 bytes", dic, idx, "かあ", 0});
        cases.push_back({"line after one over 1,023 bytes", dic, idx, "かん", 2000});
    }
    cases.push_back({"no final LF", sjis("かん /缶/"), index_of_one_range(sjis("かん /缶/")), "かん", 0});
    // 0x82 is the first half of a two-byte character with nothing after it; the search must not
    // read on for the second half.
    cases.push_back({"lead byte at the end", kan + "\x82", index_of_one_range(kan + "\x82"), "かん", 0});
    cases.push_back({"empty dictionary", "", index_of_one_range(""), "かん", -1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_input();
        close_all_files();
        open_raw(c.dic, c.idx);
        std::string key = c.raw_key ? c.key : sjis(c.key);
        EXPECT_EQ(find_entry(key.c_str()), c.expected);
        // Both offsets are unsigned, so this also fails when window_end is below window_start: the
        // difference wraps to a huge number.
        EXPECT_LE(dictionary.window_end - dictionary.window_start, WINDOW_SIZE);
        if (c.expected >= 0) {
            EXPECT_NE(next_candidate(key.c_str(), NEW_SEARCH), nullptr);
        }
    }
}

// The real program with broken dictionary files: it either starts and
// converts as far as the files allow, or stops at once with one line.
TEST(DictionaryRun, BrokenFilesAreUsedAsFarAsTheyAllowOrRefusedWithOneLine) {
    const std::string kanji = dic_line("かんじ /漢字/感じ/");
    const uint16_t ka = first_char_of("か");
    auto closed = [&](const std::string& dic) { return index_of_one_range(dic); };
    // 101 records of other characters, each with an empty range after かんじ.
    std::string many_records;
    for (int i = 0; i < 101; ++i)
        many_records += index_record(static_cast<uint16_t>(0x8340 + i), static_cast<uint32_t>(kanji.size()));
    struct Case {
        const char* name;
        std::string dic, idx;
        const char* document;  // nullptr: refused
    } cases[] = {
        {"empty index", kanji, "", "かんじ"},  // no record: nothing is found
        {"index of five bytes", kanji, closed(kanji).substr(0, 5), "かんじ"},
        {"102 records, か first", kanji, index_record(ka, 0) + many_records, "漢字"},
        {"102 records, か past the 100th", kanji, many_records + closed(kanji), "かんじ"},  // ignored
        {"no closing record", kanji, index_record(ka, 0), "漢字"},
        {"range past the end", kanji, index_record(ka, 0) + index_record(0, 1000000), "漢字"},
        {"offsets going backwards", kanji, index_record(ka, 20) + index_record(0, 0), "かんじ"},
        {"range over the window", kanji + filler("かんじ", 30000), closed(kanji + filler("かんじ", 30000)),
         "漢字"},
        {"line over 1,023 bytes", line_of_length("かんじ /漢字/", 3000),
         closed(line_of_length("かんじ /漢字/", 3000)), "漢字"},
        {"no final LF", sjis("かんじ /漢字/"), closed(sjis("かんじ /漢字/")), "漢字"},
        {"lead byte at the end", kanji + "\x82", closed(kanji + "\x82"), "漢字"},
        {"empty dictionary", "", closed(""), "かんじ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path(), Resources::fixture, Resources::none);
        mkdir((dir / "dic").c_str(), 0755);
        write_file(dir / "dic/jisyo.dic", c.dic);
        write_file(dir / "dic/jisyo.idx", c.idx);
        std::string runner = dir / runner_path().substr(runner_path().rfind('/') + 1);
        ProcessResult result = run_process(runner, {"--type", "k a n j i Space Enter F3 y", "--", "memo.txt"},
                                           dir.path(), dir.path());
        if (c.document == nullptr) {
            EXPECT_EQ(result.status, 255);
            EXPECT_EQ(result.output, "ERROR --- cannot open JISYO.IDX !!\n");
        } else {
            EXPECT_EQ(result.status, 0) << result.output << result.errors;
            EXPECT_EQ(utf8(read_file(dir / "memo.txt")), c.document);
            EXPECT_EQ(read_file(dir / "dic/jisyo.dic").size(), c.dic.size());
        }
    }
}

// The two かんじ lines come out as one entry, with the later line's candidates in front. かk sorts
// first because k is a smaller byte than any lead byte of a kana, which puts かんじ at 10.
TEST(DictionaryLookupTool, PrintsThePositionAndCandidatesOfEachReading) {
    TempDir dir;
    write_fixture_dictionary(dir.path(), {"かんじ /漢字/感じ/", "かんじ /幹事/", "かk /書/"});
    ProcessResult result = run_process(binary_dir() + "/miv-diclookup", {"--dir", dir.path(), "かんじ", "か"},
                                       dir.path(), dir.path());
    EXPECT_EQ(result.status, 1);  // one reading was not found; かk /書/ CR LF is 10 bytes
    EXPECT_EQ(result.output, "かんじ\t10\t幹事 漢字 感じ\nか\t-1\t\n");
}

TEST_F(DictionaryFiles, EveryReadingOfTheBuiltDictionaryIsFoundAtItsFirstLine) {
    std::string dic = read_file(binary_dir() + "/dic/jisyo.dic");
    std::string idx = read_file(binary_dir() + "/dic/jisyo.idx");
    ASSERT_FALSE(dic.empty() || idx.empty()) << "no dictionary was built";
    open_raw(dic, idx);
    std::string previous;
    int checked = 0;
    for (size_t start = 0; start < dic.size();) {
        size_t end = dic.find('\n', start);
        // A last line without a line feed ends at the end of the file.
        end = end == std::string::npos ? dic.size() : end + 1;
        std::string reading = dic.substr(start, dic.find(' ', start) - start);
        // Lines that repeat the reading before them are skipped, because find_entry returns the
        // first of them. Readings under 2 bytes cannot hold the two-byte first character the index
        // goes by.
        if (reading != previous && reading.size() >= 2) {
            SCOPED_TRACE(utf8(reading));
            // ASSERT stops at the first miss, so a broken search does not report thousands of
            // readings.
            ASSERT_EQ(find_entry(reading.c_str()), static_cast<int32_t>(start));
            ++checked;
        }
        previous = reading;
        start = end;
    }
    // The build's dictionary, not a stand-in: the real one has tens of
    // thousands of readings, the fixture dictionary some fifty.
    EXPECT_GE(checked, MIV_BUILT_DICTIONARY_READINGS);
    // Every range was read once, in order.
    EXPECT_EQ(dictionary.dictionary_bytes_read, dic.size());
}
