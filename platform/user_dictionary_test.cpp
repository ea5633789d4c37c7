#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/private/host_paths.h"
#include "test_support.h"

namespace {

std::string lines(const std::vector<std::string>& utf8_lines) {
    std::string bytes;
    for (const std::string& l : utf8_lines) bytes += dic_line(l);
    return bytes;
}

}  // namespace

// A new dictionary takes the candidates learning chose (latest first) to the
// front of each line whose reading it still has, and is otherwise as made.
TEST(UserDictionary, ANewDictionaryKeepsTheLearnedOrder) {
    const std::string made = "かんじ /漢字/感じ/幹事/";
    struct Case {
        const char* name;
        std::string learned;  // the user's copy of made
        std::string fresh;    // the new dictionary
        std::string expected;
    } cases[] = {
        {"the same dictionary", "かんじ /幹事/漢字/感じ/", made, "かんじ /幹事/漢字/感じ/"},
        {"reordered by the new build", "かんじ /幹事/漢字/感じ/", "かんじ /感じ/漢字/幹事/",
         "かんじ /幹事/感じ/漢字/"},
        {"two chosen, latest first", "かんじ /感じ/幹事/漢字/", "かんじ /幹事/漢字/感じ/監事/",
         "かんじ /感じ/幹事/漢字/監事/"},
        {"a candidate more", "かんじ /幹事/漢字/感じ/", "かんじ /漢字/感じ/幹事/監事/",
         "かんじ /幹事/漢字/感じ/監事/"},
        {"the chosen candidate gone", "かんじ /幹事/漢字/感じ/", "かんじ /感じ/漢字/", "かんじ /感じ/漢字/"},
        {"nothing learned: the new order", made, "かんじ /感じ/漢字/幹事/", "かんじ /感じ/漢字/幹事/"},
        {"the reading gone", "かんじ /幹事/漢字/感じ/", "かん /缶/", "かん /缶/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string other = "かく /角/核/";  // a line learning never touched, moved by the new one
        EXPECT_EQ(utf8(with_learned_order(lines({"かい /会/", c.fresh, other}), lines({c.learned, other}),
                                          lines({made, other}))),
                  utf8(lines({"かい /会/", c.expected, other})));
    }
    // The second line of a reading is matched with the second line.
    EXPECT_EQ(
        utf8(with_learned_order(lines({"か /下/化/", "か /火/可/"}), lines({"か /下/化/", "か /可/火/"}),
                                lines({"か /下/化/", "か /火/可/"}))),
        utf8(lines({"か /下/化/", "か /可/火/"})));
}

// A start with the very dictionary the copy was made from leaves the copy and
// its learned order alone; one byte of difference, the last of the file, has
// it made again. The files are compared 16 KiB at a time: sizes about that.
TEST(UserDictionary, TheCopyIsMadeAgainOnlyFromAnotherDictionary) {
    for (size_t size : {100, 16383, 16384, 16385, 32768})
        for (bool changed : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (changed ? " bytes, the last changed" : " bytes, the same"));
            TempDir dir;
            std::string source = dir / "source", user = dir / "user";
            mkdir(source.c_str(), 0755);
            std::string dic(size, 'a');
            for (size_t i = 39; i < size; i += 40) dic[i] = '\n';
            ASSERT_TRUE(write_file(source + "/jisyo.dic", dic) && write_file(source + "/jisyo.idx", "index"));
            ASSERT_TRUE(refresh_user_dictionary(source, user));
            ASSERT_TRUE(read_file(user + "/jisyo.dic") == dic);
            std::string learned = dic;
            learned[0] = 'b';
            ASSERT_TRUE(write_file(user + "/jisyo.dic", learned));
            std::string fresh = dic;
            if (changed) fresh[size - 1] = 'c';
            ASSERT_TRUE(write_file(source + "/jisyo.dic", fresh));
            ASSERT_TRUE(refresh_user_dictionary(source, user));
            EXPECT_EQ(file_exists_on_disk(user + "/jisyo.dic.old"), changed);
            EXPECT_TRUE(read_file(user + "/jisyo.dic.made") == fresh);
            EXPECT_TRUE(read_file(user + "/jisyo.dic") == (changed ? fresh : learned));
        }
}
