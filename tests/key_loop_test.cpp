// Key-loop behaviour that the case folders cannot show: a save that fails
// on a file whose contents differ from machine to machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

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
    EXPECT_TRUE(is_save_error(status_row(screen_at(dir / "s", "f2"))))
        << status_row(screen_at(dir / "s", "f2"));
    EXPECT_TRUE(is_save_error(status_row(screen_at(dir / "s", "f3"))))
        << status_row(screen_at(dir / "s", "f3"));
    // Moving the cursor leaves the message alone; the next F3 asks again.
    EXPECT_TRUE(is_save_error(status_row(screen_at(dir / "s", "moved"))));
    EXPECT_EQ(status_row(screen_at(dir / "s", "again")),
              " " + utf8(sjis("修正テキストを保存しますか？（y/n/Esc）")));
}

}  // namespace
