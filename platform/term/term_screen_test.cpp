// From cells to terminal bytes: what is written, and how little.
#include "platform/term/term_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "terminal_model.h"

namespace {

constexpr uint16_t JIS_A = 0x2422;       // あ
constexpr uint16_t JIS_SQUARE = 0x2223;  // ■, of ambiguous width

struct Cells {
    ScreenCells cells;
    Cells() { clear(); }
    void clear() {
        for (auto& row : cells)
            for (ScreenCell& cell : row) cell = {ScreenCell::blank, 0x20};
    }
    void text(int row, int col, const std::string& s) {
        for (char ch : s) cells[row][col++] = {ScreenCell::half_width, static_cast<uint16_t>(ch)};
    }
    void wide(int row, int col, uint16_t jis) {
        cells[row][col] = {ScreenCell::full_width, jis};
        cells[row][col + 1] = {ScreenCell::full_width_tail, jis};
    }
};

class TermScreenTest : public ::testing::Test {
protected:
    TermScreen screen = {};
    Cells cells;
    void SetUp() override {
        term_screen_reset(screen, 80, 24);
        // The first update clears the terminal and sets its scrolling region.
        EXPECT_EQ(update(false), "\x1b[H\x1b[2J\x1b[1;7r");
    }
    std::string update(bool cursor = true, int row = 0, int col = 1) {
        std::string out;
        term_screen_update(screen, cells.cells, cursor, row, col, out);
        return out;
    }
};

TEST_F(TermScreenTest, FirstUpdateWritesTextAtItsCellsAndPlacesTheCursor) {
    cells.text(0, 1, "memo");
    cells.wide(7, 1, JIS_A);
    cells.cells[1][1] = {ScreenCell::half_width, 0x11};  // end-of-paragraph mark
    std::string out = update(true, 0, 5);
    TerminalModel terminal(80, 24);
    terminal.feed("\x1b[H\x1b[2J\x1b[1;7r" + out);
    EXPECT_EQ(terminal.line(0), " memo") << out;
    EXPECT_EQ(terminal.line(1), " \xe2\x97\x82") << out;
    EXPECT_EQ(terminal.line(7), " \xe3\x81\x82") << out;
    // The cursor shows at the end, in front of cell 5 of row 0.
    EXPECT_EQ(out.substr(out.size() - 12), "\x1b[1;6H\x1b[?25h");
}

TEST_F(TermScreenTest, NothingChangedWritesNothing) {
    cells.text(0, 1, "abc");
    update();
    EXPECT_EQ(update(), "");
}

TEST_F(TermScreenTest, OneChangedCellIsAFewBytes) {
    cells.text(3, 1, "a line of text that is long enough to matter here");
    update(true, 3, 20);
    cells.cells[3][20] = {ScreenCell::half_width, 'X'};
    std::string out = update(true, 3, 21);
    // The terminal's cursor already stands there: one byte, and it is just
    // behind the new letter.
    EXPECT_EQ(out, "X");
    EXPECT_LT(out.size(), 32u);
}

TEST_F(TermScreenTest, CursorMoveAloneIsOnlyAPosition) {
    cells.text(0, 1, "abc");
    update(true, 0, 1);
    EXPECT_EQ(update(true, 0, 3), "\x1b[2C");  // two cells right
    EXPECT_EQ(update(false, 0, 3), "\x1b[?25l");
}

TEST_F(TermScreenTest, ReplacingHalfOfAWideCharacterRewritesBothHalves) {
    cells.wide(0, 1, JIS_A);
    cells.wide(0, 3, JIS_A);
    update(false);
    // A half-width letter over the tail of the first: its head must be
    // written again (as a blank), since the terminal wipes the whole character.
    cells.cells[0][1] = {ScreenCell::blank, 0x20};
    cells.cells[0][2] = {ScreenCell::half_width, 'x'};
    std::string out = update(false);
    EXPECT_EQ(out, "\r  x");  // the line's first cells written again cost less than a position
    // Two wide characters moving one cell right: everything they touched
    // is written again, cell 1 (blank before and after) is not.
    cells.clear();
    cells.wide(0, 2, JIS_A);
    cells.wide(0, 4, JIS_A);
    out = update(false);
    EXPECT_EQ(out, "\b\xe3\x81\x82\xe3\x81\x82");
}

TEST_F(TermScreenTest, AmbiguousWidthCharacterFillsItsTwoCellsEitherWay) {
    ASSERT_FALSE(always_double_width("\xe2\x96\xa0"));  // ■
    ASSERT_TRUE(always_double_width("\xe3\x81\x82"));   // あ
    // Drawn one column wide, ■ is followed by a blank; drawn two wide, it
    // fills both cells itself. Either way z lands in cell 3, and あ (two
    // columns everywhere) is never padded.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        term_screen_reset(screen, 80, 24);
        screen.known = true;
        screen.at_row = screen.at_col = 0;
        screen.ambiguous_wide = wide;
        cells.clear();
        cells.wide(0, 1, JIS_SQUARE);
        cells.text(0, 3, "z");
        cells.wide(0, 4, JIS_A);
        cells.text(0, 6, "y");
        std::string out = update(false);
        EXPECT_EQ(out, wide ? " \xe2\x96\xa0z\xe3\x81\x82y" : " \xe2\x96\xa0 z\xe3\x81\x82y");
    }
}

TEST_F(TermScreenTest, ResetClearsAndRedrawsEverything) {
    cells.text(2, 1, "abc");
    update();
    term_screen_reset(screen, 80, 24);
    std::string out = update();
    EXPECT_EQ(out.find("\x1b[H\x1b[2J"), 0u);
    EXPECT_NE(out.find("abc"), std::string::npos);
}

TEST_F(TermScreenTest, NarrowTerminalGetsOnlyWhatFits) {
    term_screen_reset(screen, 10, 4);
    cells.text(0, 1, "0123456789abcdef");
    cells.text(6, 1, "hidden");
    std::string out = update(false);
    EXPECT_NE(out.find("012345678"), std::string::npos);
    EXPECT_EQ(out.find("9a"), std::string::npos);
    EXPECT_EQ(out.find("hidden"), std::string::npos);
}

TEST_F(TermScreenTest, UnknownCellsShowAsQuestionMarks) {
    cells.cells[0][1] = {ScreenCell::unknown, 0};
    cells.cells[0][2] = {ScreenCell::half_width, 0xB1};  // half-width katakana a
    // Column 0 is rewritten rather than moved past: one byte instead of six.
    EXPECT_EQ(update(false), " ?\xef\xbd\xb1");
}

}  // namespace

namespace {

TEST_F(TermScreenTest, MovedRowsAreScrolledNotRewritten) {
    for (int r = 0; r < 7; ++r)
        cells.text(r, 1, "line number " + std::to_string(r) + " with some text on it");
    update(false);
    // The text moves up a row, as after scrolling; a new line comes in at the bottom.
    Cells moved;
    for (int r = 0; r < 6; ++r)
        moved.text(r, 1, "line number " + std::to_string(r + 1) + " with some text on it");
    moved.text(6, 1, "new");
    std::memcpy(cells.cells, moved.cells, sizeof cells.cells);
    std::string out = update(false);
    // The terminal's cursor stood on the last text row: a line feed there
    // moves the region of the text rows, then the new row is written.
    EXPECT_EQ(out, "\n\r new") << out;
    // And down again: the old first line comes back at the top.
    cells.clear();
    for (int r = 0; r < 7; ++r)
        cells.text(r, 1, "line number " + std::to_string(r) + " with some text on it");
    out = update(false);
    EXPECT_EQ(out, "\x1b[H\x1bM line number 0 with some text on it") << out;
}

}  // namespace

namespace {

TEST_F(TermScreenTest, TextMovedWithinARowIsShiftedNotRewritten) {
    cells.text(0, 1, "The quick brown fox jumps over the lazy dog");
    update(false);
    // "Q" typed after "The quick ": the terminal inserts a cell and gets the one letter.
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dog");
    // The terminal's cursor stood after the row's last letter: 33 cells left.
    EXPECT_EQ(update(false), "\x1b[33D\x1b[@Q");
    // A full-width character: two cells.
    cells.clear();
    cells.text(0, 1, "The quick ");
    cells.wide(0, 11, JIS_A);
    cells.text(0, 13, "Qbrown fox jumps over the lazy dog");
    EXPECT_EQ(update(false), "\b\x1b[2@\xe3\x81\x82");
    // Deleting it again: the terminal deletes the two cells.
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dog");
    EXPECT_EQ(update(false), "\b\b\x1b[2P");
    // Text reaching the window's last column would be pushed out of it into
    // the rest of a wider terminal, where it stays visible: no insertion.
    std::string digits;
    for (int i = 0; i < 59; ++i) digits += static_cast<char>('0' + i % 10);
    cells.clear();
    cells.text(0, 1, digits);
    update(false);
    cells.text(0, 1, digits.substr(0, 9) + "X" + digits.substr(9, 49));
    std::string out = update(false);
    EXPECT_EQ(out.find("\x1b[@"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[50DX9012"), 0u) << out;
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dog");
    update(false);
    // A short tail is cheaper to write again.
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dg");
    EXPECT_EQ(update(false), "\b\bg ");
}

}  // namespace
