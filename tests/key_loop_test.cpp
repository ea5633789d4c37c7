// Key-loop behaviour that the case folders cannot show: a save that fails
// on a file whose contents differ from machine to machine.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string status_row(const std::string& screen_file) {
    std::istringstream in(read_file(screen_file));
    std::string row;
    for (int i = 0; i < 8 && std::getline(in, row); ++i) {
    }
    return row;
}

bool is_save_error(const std::string& row) {
    return row == " File Open Error !" || row == " File Write Error !";
}

// /proc/version can be read but never replaced. The editor keeps the
// changes and goes on: the message stays in the status row after F2 and
// after F3, and F3 asks again because the document is still modified.
TEST(KeyLoop, FailedSaveKeepsEditingWithTheMessageShown) {
    TempDir dir;
    install_copy(dir.path());
    const std::string before = read_file("/proc/version");
    ASSERT_FALSE(before.empty());
    ProcessResult r = run_process(dir / ("miv-" + variant() + "-script"),
                                  {"--type", "F10 x F2 y @f2 F3 y @f3 Left @moved F3 @again n", "--snapshot",
                                   dir / "s", "--", "/proc/version"},
                                  dir.path(), dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(is_save_error(status_row(dir / "s-f2.txt"))) << status_row(dir / "s-f2.txt");
    EXPECT_TRUE(is_save_error(status_row(dir / "s-f3.txt"))) << status_row(dir / "s-f3.txt");
    // Moving the cursor leaves the message alone; the next F3 asks again.
    EXPECT_TRUE(is_save_error(status_row(dir / "s-moved.txt")));
    EXPECT_EQ(status_row(dir / "s-again.txt"), " " + utf8(sjis("修正テキストを保存しますか？（y/n/Esc）")));
}

}  // namespace
