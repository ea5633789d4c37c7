#include <gtest/gtest.h>

#include <string>

#include "shell/shell.h"

// Any name a Linux file can have is accepted (the palmtop's 8.3 rule is gone:
// long names, several or leading dots, spaces, any byte); refused are only an
// empty name, "." and "..", and a part of the path longer than 255 bytes.
TEST(FileNameRules, OnlyWhatCanNameNoFileIsRefused) {
    const std::string longest(255, 'n'), too_long(256, 'n');
    struct Case {
        std::string path;
        int expected;
    } cases[] = {
        {"MEMO.TXT", 0},
        {"memo.txt", 0},
        {"A.", 0},
        {"{X}~1.$$$", 0},
        {"C:\\MY+DIR\\MEMO.TXT", 0},
        {"a:MEMO.TXT", 0},
        {".PROFILE", 0},
        {"A.B.X", 0},
        {"ABCDEFGHI.TX", 0},
        {"my notes.txt", 0},
        {"A;B+C=D,E?F*G", 0},
        {"\xE6\x97\xA5\xE8\xA8\x98.txt", 0},  // 日記.txt
        {"\x82\xA0.TXT", 0},                  // a Shift-JIS name
        {"10:30.txt", 0},
        {longest, 0},
        {"C:" + longest, 0},
        {"dir\\" + longest, 0},
        {too_long, -1},
        {too_long + "\\memo.txt", -1},
        {"dir\\" + too_long, -1},
        {"d/" + longest, -1},  // "/" is no separator here: the name would not fit
        {"DIR\\", -1},
        {"C:", -1},
        {"", -1},
        {".", -1},
        {"dir\\..", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        EXPECT_EQ(validate_file_name(c.path.c_str()), c.expected);
    }
}

TEST(FileNameRules, BaseNameIsTheTailAfterTheLastBackslashOrTheDrive) {
    EXPECT_STREQ(base_name("C:\\DIR\\MEMO.TXT"), "MEMO.TXT");
    EXPECT_STREQ(base_name("C:MEMO.TXT"), "MEMO.TXT");
    EXPECT_STREQ(base_name("notes/memo.txt"), "notes/memo.txt");
    EXPECT_STREQ(base_name("DIR\\"), "");
    // Only a letter and a colon at the start are a drive.
    EXPECT_STREQ(base_name("10:30.txt"), "10:30.txt");
    EXPECT_STREQ(base_name("dir\\a:b.txt"), "a:b.txt");
}
