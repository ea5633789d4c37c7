// Undo and redo through the real scripted runner, over every kind of change:
// one Ctrl+Z takes the whole change back (the text rows are again as they
// were before it, and the document is unmodified, so F3 quits at once), and
// one Ctrl+Y makes it again (the rows as they were after it).
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

std::string text_rows(const std::string& screen) {
    std::string rows;
    for (int row = 0; row < 7; ++row) rows += screen_row(screen, row) + "\n";
    return rows;
}

struct Change {
    const char* name;
    const char* keys;  // from the start of "abc", "def"; kana input is on
};

TEST(UndoRedo, EveryKindOfChangeIsOneStep) {
    const Change changes[] = {
        {"typed run", "F10 Right \"xyz\""},
        {"tab", "F10 Tab"},
        {"space in kana input", "Right Space Space"},
        {"enter", "Right Enter"},
        {"backspace run", "Down Right Right Backspace Backspace"},
        {"backspace joining lines", "Down Backspace"},
        {"delete run", "Delete Delete"},
        {"delete joining lines", "End Delete"},
        {"cut line", "Ctrl+D"},
        {"inserted line", "Ctrl+C Down Ctrl+V"},
        {"paste", "Paste\"p\\nq\""},
        {"kana", "\"ka\" Enter"},
        {"keys as typed", "\"ka\" F8"},
        {"keys full-width", "\"ka\" F9"},
        {"katakana committed by the next letter", "\"ka\" Tab \"k\" Esc"},
        {"starter committed by the next letter", "\"1k\" Esc"},
        {"conversion", "\"kanji\" Space Space Enter"},
        {"conversion accepted by a letter", "\"kanji\" Space \"k\" Esc"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", "abc\r\ndef\r\n");
        std::string keys =
            std::string("@start ") + c.keys + " @changed Ctrl+Z @undone Ctrl+Y @redone Ctrl+Z F3";
        ProcessResult result = run_installed_script(dir.path(), keys, {"memo.txt"}, dir / "s");
        EXPECT_EQ(result.status, 0) << "F3 asked: the document was still modified";
        const std::string start = text_rows(screen_at(dir / "s", "start"));
        const std::string changed = text_rows(screen_at(dir / "s", "changed"));
        EXPECT_NE(changed, start) << "nothing changed";
        EXPECT_EQ(text_rows(screen_at(dir / "s", "undone")), start);
        EXPECT_EQ(text_rows(screen_at(dir / "s", "redone")), changed);
        EXPECT_EQ(read_file(dir / "memo.txt"), "abc\r\ndef\r\n");
    }
}

}  // namespace
