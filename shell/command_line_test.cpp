/*
 * Pins down the rules for document names by table and by exhaustive byte check: 0 means accepted,
 * -1 refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/shell.h"

TEST(FileNameRules, BaseNameRulesDecideWhatIsAccepted) {
    // Only the last path component is judged: "+" passes in the directory MY+DIR but not in "A+B".
    // Eight characters plus three is the limit, so ABCDEFGH.TXT passes while ABCDEFGHI and
    // MEMO.TEXT fail.
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"MEMO.TXT", 0},        {"memo.txt", 0},        {"ABCDEFGH.TXT", 0},
        {"A.", 0},              {"A", 0},               {"{X}~1.$$$", 0},
        {"C:\\MY+DIR\\MEMO.TXT", 0},                    {"a@b`c.x", 0},
        {".PROFILE", -1},       {"A.B.X", -1},          {"ABCDEFGHI", -1},
        {"ABCDEFGHI.TX", -1},   {"MEMO.TEXT", -1},      {"A;B", -1},
        {"A+B", -1},            {"\x82\xA0.TXT", -1},   {"DIR\\", -1},
        {"C:", -1},             {"", -1},               {"A B", -1},
        {"A\x7F", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(validate_file_name(c.path), c.expected);
    }
}

TEST(FileNameRules, RefusedBytesAreControlsHighBytesAndFifteenSymbols) {
    const std::string refused = "/\\\"[]:;*<>|+=,?";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // Space (0x20) and DEL (0x7F) fall outside the range, so both count as refused.
        bool bad = b < 0x21 || b > 0x7E || refused.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(is_bad_name_char(static_cast<uint8_t>(b)), bad ? -1 : 0);
    }
}

TEST(FileNameRules, BaseNameIsTheTailAfterTheLastBackslashOrColon) {
    EXPECT_STREQ(base_name("C:\\DIR\\MEMO.TXT"), "MEMO.TXT");
    EXPECT_STREQ(base_name("C:MEMO.TXT"), "MEMO.TXT");
    // A forward slash does not separate, so the whole string comes back.
    EXPECT_STREQ(base_name("notes/memo.txt"), "notes/memo.txt");
    EXPECT_STREQ(base_name("DIR\\"), "");
}
