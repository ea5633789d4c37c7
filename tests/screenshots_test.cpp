// The editor's first screen of a real document with the real fonts, compared
// pixel for pixel with a golden image of its geometry. The memory and disk
// builds of one glyph height must draw the very same picture.
//
// To make the golden images anew (after a deliberate change of the fonts or
// the drawing), run the tests with MIV_UPDATE_GOLDEN=1 and look at the PNG
// files written beside the PBM ones before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

// Kana, kanji, ASCII, tabs, a line too long for one display line, an empty
// paragraph and half-width katakana; every hard line ends in the mark.
std::string golden_document() {
    return sjis("かな漢字まじりの文です。ASCII text, too.") + "\r\n" + "tab\there\tand\tthere\r\n" +
           sjis("長い行：") + std::string("0123456789abcdefghijklmnopqrstuvwxyz-0123456789ABCDEFGHIJ") +
           "\r\n" + "\r\n" + "\xB6\xC0\xB6\xC5 " + sjis("カタカナ、ＡＢＣ　１２３") + "\r\n";
}

std::string golden_name() { return is_14_dot() ? "screen-14" : "screen-16"; }

TEST(Screenshots, FirstScreenOfADocumentMatchesTheGoldenImage) {
    TempDir dir;
    install_copy(dir.path(), Resources::built, Resources::fixture);
    write_file(dir / "memo.txt", golden_document());
    std::string runner = dir / ("miv-" + variant() + "-script");
    std::string prefix = dir / "shot";
    ProcessResult result = run_process(runner, {"--type", "@first", "--snapshot", prefix, "--", "memo.txt"},
                                       dir.path(), dir.path());
    std::string shown = read_file(prefix + "-first.txt");
    ASSERT_FALSE(shown.empty()) << "no snapshot; status " << result.status << "\n"
                                << result.output << result.errors;

    std::string golden_path = source_dir() + "/tests/golden/" + golden_name() + ".pbm";
    std::string picture = read_file(prefix + "-first.pbm");
    const char* update = std::getenv("MIV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::string command = "mkdir -p '" + source_dir() + "/tests/golden'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        write_file(golden_path, picture);
        write_file(source_dir() + "/tests/golden/" + golden_name() + ".png",
                   read_file(prefix + "-first.png"));
        write_file(source_dir() + "/tests/golden/" + golden_name() + ".txt", shown);
    }
    ASSERT_TRUE(file_exists_on_disk(golden_path)) << golden_path << " is missing; screen:\n" << shown;
    std::string golden = read_file(golden_path);
    EXPECT_EQ(picture.size(), golden.size());
    EXPECT_TRUE(picture == golden) << "the screen differs from " << golden_path << "; it shows:\n"
                                   << shown << "expected:\n"
                                   << read_file(source_dir() + "/tests/golden/" + golden_name() + ".txt");
}

}  // namespace
