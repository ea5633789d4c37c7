#include <gtest/gtest.h>

#include <string>
#include <vector>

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
