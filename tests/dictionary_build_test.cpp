// The editor converting with the dictionary the build made: keys in, the
// saved document and the learned dictionary file checked.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The candidates of a reading in a jisyo.dic, from the line of that reading.
std::vector<std::string> candidates_of(const std::string& dic, const std::string& reading) {
    std::istringstream lines(dic);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, reading.size() + 2, reading + " /") != 0) continue;
        std::vector<std::string> found;
        for (size_t start = reading.size() + 2, slash; (slash = line.find('/', start)) != std::string::npos;
             start = slash + 1)
            found.push_back(line.substr(start, slash - start));
        return found;
    }
    return {};
}

TEST(BuiltDictionary, EditorConvertsAndLearnsWithIt) {
    TempDir dir;
    install_copy(dir.path(), Resources::fixture, Resources::built);
    const std::string dic_before = read_file(dir / "dic/jisyo.dic");
    const auto nihongo = candidates_of(dic_before, sjis("にほんご"));
    const auto toukyou = candidates_of(dic_before, sjis("とうきょう"));
    const auto kak = candidates_of(dic_before, sjis("かk"));
    const auto kanji = candidates_of(dic_before, sjis("かんじ"));
    ASSERT_FALSE(nihongo.empty() || toukyou.empty() || kak.empty());
    ASSERT_GE(kanji.size(), 2u);

    // Whole readings; かく shortened by Left to か keyed with k (書く); the
    // second candidate of かんじ, which learning then puts first.
    std::string runner = dir / ("miv-" + variant() + "-script");
    ProcessResult result =
        run_process(runner,
                    {"--type",
                     "n i h o n g o Space Enter t o u k y o u Space Enter k a k u Space Left Enter "
                     "k a n j i Space Space Enter F3 y",
                     "--", "memo.txt"},
                    dir.path(), dir.path());
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(read_file(dir / "memo.txt"), nihongo[0] + toukyou[0] + kak[0] + sjis("く") + kanji[1]);

    const std::string dic_after = read_file(dir / "dic/jisyo.dic");
    EXPECT_EQ(dic_after.size(), dic_before.size());
    std::vector<std::string> learned = kanji;
    std::swap(learned[0], learned[1]);
    EXPECT_EQ(candidates_of(dic_after, sjis("かんじ")), learned);
    // The learned file is still one the checker accepts.
    ProcessResult check = run_process(binary_dir() + "/miv-dicheck",
                                      {dir / "dic/jisyo.dic", dir / "dic/jisyo.idx"}, dir.path());
    EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
