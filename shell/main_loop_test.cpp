#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_process.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "test_support.h"
#include "text/text.h"

namespace {

std::vector<bool> console_reads;
void note_read(bool console) { console_reads.push_back(console); }

// Commands come from the keyboard service; prompt answers and the key that
// ends the help screen come from the console input.
TEST(KeyLoop, PromptAnswersAndTheHelpKeyAreConsoleReads) {
    TempDir dir;
    install_copy(dir.path());
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script("F2 Up n F1 x F10 a F3 Esc F3 n", items, error)) << error;
    console_reads.clear();
    InProcessResult result = run_in_process(dir.path(), items, {"memo.txt"}, note_read);
    EXPECT_EQ(result.status, 0);
    const std::vector<bool> expected = {false, true,  true, false, true, false,
                                        false, false, true, false, true};
    EXPECT_EQ(console_reads, expected);
    EXPECT_EQ(editor_flags.kana_mode, 0);
    EXPECT_EQ(editor_flags.learning, 1);
}

}  // namespace
