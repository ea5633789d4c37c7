// Learning kept where the build cannot take it: the programs in the build tree
// learn into the user's data directory, as an installed copy does, and a new
// dictionary there keeps the learned order of the readings it still has.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string user_dictionary(const std::string& home) { return home + "/.local/share/miv/dic/jisyo.dic"; }

ProcessResult edit(const std::string& program, const std::string& keys, const std::string& work,
                   const std::string& home) {
    return run_process(program, {"--type", keys, "--", "memo.txt"}, work, home);
}

}  // namespace

TEST(LearningKept, TheBuildTreeLearnsIntoTheUserDataDirectory) {
    TempDir dir;
    mkdir((dir / "work").c_str(), 0755);
    std::string built = read_file(binary_dir() + "/dic/jisyo.dic");
    ProcessResult r = edit(runner_path(), "\"kanji\" Space Space Enter F2 y F3", dir / "work", dir / "home");
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    std::string chosen = read_file(dir / "work/memo.txt");
    EXPECT_TRUE(read_file(binary_dir() + "/dic/jisyo.dic") == built) << "learning wrote into the build tree";
    std::string learned = read_file(user_dictionary(dir / "home"));
    EXPECT_EQ(learned.size(), built.size());
    EXPECT_FALSE(learned == built) << "nothing was learned";
    // The next run, in the same home, offers the learned candidate first.
    std::remove((dir / "work/memo.txt").c_str());
    r = edit(runner_path(), "\"kanji\" Space Enter F2 y F3", dir / "work", dir / "home");
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(utf8(read_file(dir / "work/memo.txt")), utf8(chosen));
}

// Learn, then a new dictionary where the program takes its data from (a
// rebuild, or a new package) with other lines and another order, then none
// at all (rm -rf build): the learned candidate still comes first.
TEST(LearningKept, ALearnedOrderOutlivesANewDictionaryAndItsRemoval) {
    TempDir dir;
    mkdir((dir / "bin").c_str(), 0755);
    install_copy(dir / "bin");
    mkdir((dir / "share").c_str(), 0755);
    mkdir((dir / "share/miv").c_str(), 0755);
    mkdir((dir / "work").c_str(), 0755);
    for (const char* resources : {"font", "dic"})
        ASSERT_EQ(std::rename((dir / "bin/" + resources).c_str(), (dir / "share/miv/" + resources).c_str()),
                  0);
    std::string program = dir / ("bin/miv-" + variant() + "-script");
    auto memo = [&](const std::string& keys) {
        std::remove((dir / "work/memo.txt").c_str());
        ProcessResult r = edit(program, keys + " F2 y F3", dir / "work", dir / "home");
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        return utf8(read_file(dir / "work/memo.txt"));
    };
    ASSERT_EQ(memo("\"kanji\" Space Space Enter"), "感じ");
    std::string learned = read_file(user_dictionary(dir / "home"));

    std::vector<std::string> fresh = fixture_dictionary_lines();
    for (std::string& line : fresh)
        if (line.rfind("かんじ ", 0) == 0) line = "かんじ /幹事/漢字/感じ/";  // the new build's order
    fresh.push_back("かい /会/");
    write_fixture_dictionary(dir / "share/miv/dic", fresh);
    EXPECT_EQ(memo("\"kanji\" Space Enter \"kai\" Space Enter \"kanji\" Space Space Enter"), "感じ会幹事");
    EXPECT_TRUE(read_file(user_dictionary(dir / "home") + ".old") == learned);

    ASSERT_EQ(std::system(("rm -rf '" + dir / "share/miv/dic'").c_str()), 0);
    EXPECT_EQ(memo("\"kanji\" Space Enter \"kanji\" Space Space Enter"), "幹事感じ");
}
