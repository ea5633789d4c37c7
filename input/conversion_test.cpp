#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dictionary_fixture.h"
#include "input/input.h"
#include "text/text.h"

namespace {

// The lines of a file that differ from the lines of another of the same
// line count, as (old, new) pairs.
std::vector<std::pair<std::string, std::string>> changed_lines(const std::string& before,
                                                               const std::string& after) {
    std::vector<std::pair<std::string, std::string>> changes;
    size_t a = 0, b = 0;
    while (a < before.size() || b < after.size()) {
        size_t a_end = before.find('\n', a), b_end = after.find('\n', b);
        a_end = a_end == std::string::npos ? before.size() : a_end + 1;
        b_end = b_end == std::string::npos ? after.size() : b_end + 1;
        std::string old_line = before.substr(a, a_end - a), new_line = after.substr(b, b_end - b);
        if (old_line != new_line) changes.push_back({utf8(old_line), utf8(new_line)});
        a = a_end;
        b = b_end;
    }
    return changes;
}

std::string first_candidate(const char* utf8_reading) {
    const char* candidate = next_candidate(sjis(utf8_reading).c_str(), NEW_SEARCH);
    return candidate == nullptr ? "(none)" : utf8(candidate);
}

}  // namespace

class Conversion : public DictionaryFiles {
protected:
    void SetUp() override {
        DictionaryFiles::SetUp();
        reset_text_store();
        if (text_buffer.text == nullptr) allocate_text_buffer();  // one block for the whole run
        new_document();
    }

    // Sets the composition from segments of UTF-8 kana and the first key of each.
    void compose(const std::vector<std::pair<std::string, char>>& segments) {
        composition = {};
        for (const auto& [kana, letter] : segments) {
            std::string bytes = sjis(kana);
            composition.segment_start[composition.segment_count] = composition.kana_length;
            composition.segment_letter[composition.segment_count] = letter;
            ++composition.segment_count;
            std::memcpy(composition.kana + composition.kana_length, bytes.data(), bytes.size());
            composition.kana_length = static_cast<uint16_t>(composition.kana_length + bytes.size());
        }
    }

    // Runs convert_reading with the keys of a key script; 0x100 when the keys ran out.
    int convert(const std::string& keys) {
        std::vector<ScriptItem> items;
        std::string error;
        EXPECT_TRUE(parse_key_script(keys, items, error)) << error;
        headless_set_script(items);
        try {
            return convert_reading();
        } catch (const HeadlessExit&) {
            return 0x100;
        }
    }
};

TEST_F(DictionaryFiles, NextCandidateWalksTheAdjacentLinesOfAReading) {
    open_lines(
        {"かんじ /漢字/感じ/", "かんじ /幹事/", "かんじょう /勘定/", "かん /缶//巻/;注", "かんき 換気"});
    const std::string kanji = sjis("かんじ");
    std::vector<std::string> walk;
    for (const char* c = next_candidate(kanji.c_str(), NEW_SEARCH); c != nullptr;
         c = next_candidate(kanji.c_str(), NEXT_CANDIDATE))
        walk.push_back(utf8(c));
    // 幹 (0x8AB2) sorts before 漢 (0x8ABF); かんじょう ends the list.
    EXPECT_EQ(walk, (std::vector<std::string>{"幹事", "漢字", "感じ"}));

    ASSERT_NE(next_candidate(kanji.c_str(), NEW_SEARCH), nullptr);
    ASSERT_NE(next_candidate(kanji.c_str(), NEXT_CANDIDATE), nullptr);
    ASSERT_NE(next_candidate(kanji.c_str(), NEXT_CANDIDATE), nullptr);  // 感じ
    EXPECT_EQ(utf8(next_candidate(nullptr, PREVIOUS_CANDIDATE)), "漢字");
    EXPECT_EQ(utf8(next_candidate(nullptr, PREVIOUS_CANDIDATE)), "漢字");  // the first of its line

    // Empty fields and what follows the last "/" are no candidates; a line
    // without a "/" has none.
    const std::string kan = sjis("かん");
    std::vector<std::string> kan_walk;
    for (const char* c = next_candidate(kan.c_str(), NEW_SEARCH); c != nullptr;
         c = next_candidate(kan.c_str(), NEXT_CANDIDATE))
        kan_walk.push_back(utf8(c));
    EXPECT_EQ(kan_walk, (std::vector<std::string>{"缶", "巻"}));
    ASSERT_NE(next_candidate(kan.c_str(), NEW_SEARCH), nullptr);
    EXPECT_EQ(utf8(next_candidate(kan.c_str(), NEXT_CANDIDATE)), "巻");
    EXPECT_EQ(utf8(next_candidate(nullptr, PREVIOUS_CANDIDATE)), "缶");  // over the empty field
    EXPECT_EQ(next_candidate(sjis("かんき").c_str(), NEW_SEARCH), nullptr);
    EXPECT_EQ(next_candidate(sjis("かんご").c_str(), NEW_SEARCH), nullptr);
}

TEST_F(DictionaryFiles, LearningMovesTheChosenCandidateToTheFrontOfItsLine) {
    struct Case {
        const char* chosen;
        const char* line_after;  // nullptr: the file stays as it was
    } cases[] = {
        {"幹事", "かんじ /幹事/漢字/感じ/\r\n"},
        {"感じ", "かんじ /感じ/漢字/幹事/\r\n"},
        {"漢字", nullptr},  // already first
        {"漢", nullptr},    // only part of a candidate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        reset_input();
        close_all_files();
        open_lines({"かんじ /漢字/感じ/幹事/", "かん /缶/", "かんじょう /勘定/"});
        std::string before = read_file(dic_path());
        ASSERT_NE(next_candidate(sjis("かんじ").c_str(), NEW_SEARCH), nullptr);
        learn_candidate(sjis(c.chosen).c_str());
        // Read while the dictionary is still open: the line is on disk already.
        std::string after = read_file(dic_path());
        ASSERT_EQ(after.size(), before.size());
        auto changes = changed_lines(before, after);
        if (c.line_after == nullptr) {
            EXPECT_TRUE(changes.empty());
        } else {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].first, "かんじ /漢字/感じ/幹事/\r\n");
            EXPECT_EQ(changes[0].second, c.line_after);
        }
    }
}

TEST_F(DictionaryFiles, ACandidateIsLearnedOnlyAsAWholeField) {
    open_lines({"かん /缶詰/缶/巻/"});
    ASSERT_NE(next_candidate(sjis("かん").c_str(), NEW_SEARCH), nullptr);
    learn_candidate(sjis("缶").c_str());
    EXPECT_EQ(utf8(read_file(dic_path())), "かん /缶/缶詰/巻/\r\n");
}

TEST_F(DictionaryFiles, WithLearningOffTheNewOrderLastsAsLongAsTheWindow) {
    editor_flags.learning = 0;
    open_lines({"かんじ /漢字/感じ/幹事/", "にほんご /日本語/"});
    std::string before = read_file(dic_path());
    ASSERT_NE(next_candidate(sjis("かんじ").c_str(), NEW_SEARCH), nullptr);
    learn_candidate(sjis("幹事").c_str());
    EXPECT_EQ(read_file(dic_path()), before);
    EXPECT_EQ(first_candidate("かんじ"), "幹事");
    EXPECT_EQ(first_candidate("にほんご"), "日本語");  // another range replaces the window
    EXPECT_EQ(first_candidate("かんじ"), "漢字");
}

TEST_F(DictionaryFiles, ALineIsNeverWrittenOverAnotherRange) {
    open_lines({"かんじ /漢字/感じ/", "にほんご /日本語/二本後/"});
    std::string before = read_file(dic_path());
    ASSERT_NE(next_candidate(sjis("かんじ").c_str(), NEW_SEARCH), nullptr);
    ASSERT_GE(find_entry(sjis("にほんご").c_str()), 0);  // the window now holds another range
    learn_candidate(sjis("感じ").c_str());
    EXPECT_EQ(read_file(dic_path()), before);
    EXPECT_EQ(first_candidate("にほんご"), "日本語");
}

TEST_F(DictionaryFiles, AFailedWriteLeavesADictionaryThatOpensAndSearches) {
    write_fixture_dictionary(dir / "dic", {"かあ /亜/", "かんじ /漢字/感じ/幹事/", "かんじょう /勘定/"});
    std::string before = read_file(dic_path());
    size_t line = before.find(sjis("かんじ "));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file may not grow past the middle of the line of かんじ.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {static_cast<rlim_t>(line + 10), static_cast<rlim_t>(line + 10)};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (!open().opened || next_candidate(sjis("かんじ").c_str(), NEW_SEARCH) == nullptr) _exit(1);
        learn_candidate(sjis("幹事").c_str());
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(dic_path()).size(), before.size());
    ASSERT_TRUE(open().opened);
    EXPECT_EQ(first_candidate("かあ"), "亜");
    EXPECT_NE(first_candidate("かんじ"), "(none)");
    EXPECT_EQ(first_candidate("かんじょう"), "勘定");
}

// A composition of N segments: Space walks the whole reading with the
// letter, the whole reading, then shorter readings, then the kana unconverted.
TEST_F(Conversion, SpaceWalksLongerReadingsFirstThenShorterOnes) {
    struct Case {
        int spaces;
        const char* ku_line;  // the lines afterwards
        const char* k_line;
    } cases[] = {
        {0, "かく /角/核/", "かk /書/描/"},  // 角
        {1, "かく /核/角/", "かk /書/描/"},  // 核
        {2, "かく /角/核/", "かk /書/描/"},  // 書, followed by く
        {3, "かく /角/核/", "かk /描/書/"},  // 描
        {4, "かく /角/核/", "かk /書/描/"},  // かく unconverted: nothing learned
        {6, "かく /核/角/", "かk /書/描/"},  // round again: 角, 核
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spaces);
        reset_input();
        close_all_files();
        open_lines({"かk /書/描/", "かく /角/核/"});
        compose({{"か", 'k'}, {"く", 'k'}});
        std::string keys;
        for (int i = 0; i < c.spaces; ++i) keys += "Space ";
        EXPECT_EQ(convert(keys + "Enter"), 0x0D);
        std::string dic = utf8(read_file(dic_path()));
        EXPECT_NE(dic.find(c.ku_line), std::string::npos) << dic;
        EXPECT_NE(dic.find(c.k_line), std::string::npos) << dic;
    }
}

// A segment keyed with a capital letter still finds the okurigana line,
// whose letter is always small.
TEST_F(Conversion, TheLetterOfAShorterReadingIsMadeSmall) {
    open_lines({"かk /書/描/", "かく /角/核/"});
    compose({{"か", 'K'}, {"く", 'K'}});
    EXPECT_EQ(convert("Space Space Space Enter"), 0x0D);  // 角, 核, 書, then 描
    EXPECT_EQ(first_candidate("かk"), "描");
    EXPECT_EQ(first_candidate("かく"), "角");
}

TEST_F(Conversion, KeysOfTheConversion) {
    const std::vector<std::string> lines = {"かんじ /漢字/感じ/幹事/", "かん /缶/巻/", "か /蚊/可/"};
    struct Case {
        const char* keys;
        int result;
        const char* learned_reading;  // whose line changed, or nullptr
        const char* first;            // its first candidate afterwards
    } cases[] = {
        {"Space Enter", 0x0D, "かんじ", "感じ"},
        {"Space Space Up Enter", 0x0D, "かんじ", "感じ"},
        {"Up Enter", 0x0D, nullptr, nullptr},                    // Up at the first changes nothing
        {"Space Space Up Space Enter", 0x0D, nullptr, nullptr},  // after Up, Space starts over
        {"Left Space Enter", 0x0D, "かん", "巻"},                // one segment fewer: かん + じ
        {"Right Space Enter", 0x0D, "かんじ", "感じ"},           // Right at the whole reading is ignored
        {"Left Left Left Space Enter", 0x0D, "か", "可"},        // Left at one segment is ignored
        {"Left Right Space Enter", 0x0D, "かんじ", "感じ"},      //
        {"Space a", 'a', "かんじ", "感じ"},                      // a character key accepts
        {"Space Esc", 0x1B, nullptr, nullptr},                   // control keys end without inserting
        {"Space Backspace", 0x08, nullptr, nullptr},             //
        {"Space Down", 0x00, nullptr, nullptr},                  // so do keys without a character
        {"Space F1", 0x00, nullptr, nullptr},                    //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        reset_input();
        close_all_files();
        open_lines(lines);
        std::string before = read_file(dic_path());
        compose({{"か", 'k'}, {"ん", 'n'}, {"じ", 'j'}});
        EXPECT_EQ(convert(c.keys), c.result);
        auto changes = changed_lines(before, read_file(dic_path()));
        if (c.learned_reading == nullptr) {
            EXPECT_TRUE(changes.empty());
        } else {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].first.substr(0, changes[0].first.find(' ')), c.learned_reading);
            EXPECT_EQ(first_candidate(c.learned_reading), c.first);
        }
    }
}

TEST_F(Conversion, CandidatesThatDoNotFitTheConversionLineArePassedOver) {
    auto characters = [](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += sjis("字");
        return s;
    };
    struct Case {
        const char* name;
        std::string first;  // Shift-JIS: the first candidate of かん, before 缶
        bool passed_over;   // so that accepting takes 缶, which comes to the front
    } cases[] = {
        {"60 bytes and じ fit", characters(30), false},
        {"62 bytes and じ do not", characters(31), true},
        {"a lead byte without its second byte", sjis("漢") + "\x82", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_input();
        close_all_files();
        std::string dic = sjis("かん /") + c.first + "/" + sjis("缶") + "/\r\n";
        open_raw(dic,
                 index_record(first_char_of("か"), 0) + index_record(0, static_cast<uint32_t>(dic.size())));
        compose({{"か", 'k'}, {"ん", 'n'}, {"じ", 'j'}});
        EXPECT_EQ(convert("Enter"), 0x0D);
        EXPECT_EQ(first_candidate("かん") == "缶", c.passed_over);
    }
}

TEST_F(Conversion, LearningOffLeavesTheFileAsItWas) {
    editor_flags.learning = 0;
    open_lines({"かんじ /漢字/感じ/幹事/"});
    std::string before = read_file(dic_path());
    compose({{"か", 'k'}, {"ん", 'n'}, {"じ", 'j'}});
    EXPECT_EQ(convert("Space Space Enter"), 0x0D);
    EXPECT_EQ(read_file(dic_path()), before);
    EXPECT_EQ(first_candidate("かんじ"), "幹事");
}
