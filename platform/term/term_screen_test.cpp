// From cells to terminal bytes: what is written, and how little.
#include "platform/term/term_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/private/screen_state.h"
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
    std::string update(bool cursor = true, int row = 0, int col = 1, const CellMoves* moves = nullptr) {
        std::string out;
        term_screen_update(screen, cells.cells, cursor, row, col, out, ALL_SCREEN_ROWS, moves);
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
    // The cursor shows at the end, in front of cell 5 of row 0 (saved there
    // on the way and restored).
    EXPECT_EQ(terminal.cursor_y(), 0);
    EXPECT_EQ(terminal.cursor_x(), 5);
    EXPECT_EQ(out.substr(out.size() - 8),
              "\x1b"
              "8\x1b[?25h");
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

TEST_F(TermScreenTest, AmbiguousWidthCharacterTakesTheColumnsTheTerminalGivesIt) {
    ASSERT_FALSE(always_double_width("\xe2\x96\xa0"));  // ■
    ASSERT_TRUE(always_double_width("\xe3\x81\x82"));   // あ
    // Drawn two columns wide, ■ fills its two cells; drawn one wide, z
    // follows it directly. あ takes two columns everywhere.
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
        // The same bytes either way: the cursor goes back from behind y to z,
        // four columns, in terminal column 3 or 2.
        EXPECT_EQ(update(true, 0, 3), " \xe2\x96\xa0z\xe3\x81\x82y\x1b[4D\x1b[?25h");
    }
}

// A row the way a terminal that draws ambiguous-width characters narrow shows
// it, written from a row it showed before: each character right behind the
// one before, nothing left over, the cursor in front of the right one.
TEST_F(TermScreenTest, NarrowAmbiguousCharactersCloseUpTheirRow) {
    // Letters are themselves; S ■, R ※, G α, T →, A あ, k half-width ｱ.
    auto fill = [](Cells& c, int row, const std::string& spec) {
        int col = 1;
        for (char ch : spec) {
            uint16_t jis = ch == 'S'   ? 0x2223
                           : ch == 'R' ? 0x2228
                           : ch == 'G' ? 0x2641
                           : ch == 'T' ? 0x222A
                           : ch == 'A' ? JIS_A
                                       : 0;
            if (jis != 0) {
                c.wide(row, col, jis);
                col += 2;
            } else {
                c.cells[row][col++] = {ScreenCell::half_width, static_cast<uint16_t>(ch == 'k' ? 0xB1 : ch)};
            }
        }
    };
    const struct {
        const char* before;
        const char* after;
        int cursor_col;  // a cell of the row after
        const char* shown;
        int cursor_x;
        const char* sent = "";  // part of what is written
    } cases[] = {
        {"", "Sz", 3, " ■z", 2},                 // at the start
        {"", "abS", 5, " ab■", 4},               // at the end
        {"", "SRGTx", 9, " ■※α→x", 5},           // several
        {"kSk", "kSkSk", 5, " ｱ■ｱ■ｱ", 4},        // next to half-width katakana
        {"aSb", "aXSb", 3, " aX■b", 3},          // typed in front of one
        {"aSbcdef", "abcdef", 2, " abcdef", 2},  // one deleted: the row closes up
        {"SSSS", "SS", 5, " ■■", 3},             // the row got shorter
        {"abcdefghij", "aSb", 3, " a■b", 2},     // into an even row; cursor on its tail
        {"aSb", "aAb", 4, " aあb", 4},           // replaced by a wide one
        {"aAbSc", "aAbScd", 7, " aあb■cd", 6},   // あ before them keeps two
        {"SRab", "SRab", 5, " ■※ab", 3},         // nothing changed
        // Moved by the terminal, counted in its columns: a letter typed in
        // front of ■ and behind it, ■ (one column) deleted, and ■ replaced
        // by ※ with all behind it staying where it is.
        {"aSbcdefgh", "aXSbcdefgh", 3, " aX■bcdefgh", 3, "\x1b[@X"},
        {"SabcdefghS", "SXabcdefghS", 4, " ■Xabcdefgh■", 3, "\x1b[@X"},
        {"aSbcdefgh", "abcdefgh", 2, " abcdefgh", 2, "\x1b[P"},
        {"abcdefgh", "Sabcdefgh", 3, " ■abcdefgh", 2, "\x1b[@\xe2\x96\xa0"},  // one column for ■'s two cells
        {"aSbcdefgh", "aRbcdefgh", 2, " a※bcdefgh", 2, "\xe2\x80\xbb\b\x1b[?25h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        term_screen_reset(screen, 80, 24);
        screen.ambiguous_wide = false;
        TerminalModel terminal(80, 24);
        cells.clear();
        fill(cells, 2, c.before);
        terminal.feed(update(false));
        cells.clear();
        fill(cells, 2, c.after);
        std::string out = update(true, 2, c.cursor_col);
        terminal.feed(out);
        EXPECT_EQ(terminal.line(2), c.shown) << out;
        EXPECT_EQ(terminal.cursor_y(), 2);
        EXPECT_EQ(terminal.cursor_x(), c.cursor_x) << out;
        EXPECT_NE(out.find(c.sent), std::string::npos) << out;
        if (std::string(c.before) == c.after) {
            EXPECT_EQ(out.find("\xe2"), std::string::npos) << out;  // only the cursor moves
        }
    }
}

// Rows edited at random (characters typed, deleted and replaced anywhere, of
// every width, a ? for a code without a character among them) show in a
// terminal exactly as the cells say, whichever way it draws ambiguous width,
// with the cursor in front of the right character.
TEST_F(TermScreenTest, RandomEditsOfMixedRowsShowAsTheCells) {
    struct Piece {
        uint16_t jis;  // 0: a half-width byte
        uint16_t byte;
        const char* text;
        int narrow_columns, wide_columns;  // in either kind of terminal
    };
    const Piece pieces[] = {{0, 'a', "a", 1, 1},
                            {0, 'b', "b", 1, 1},
                            {0, 0xB1, "\xef\xbd\xb1", 1, 1},
                            {0x2223, 0, "\xe2\x96\xa0", 1, 2},
                            {0x2228, 0, "\xe2\x80\xbb", 1, 2},
                            {JIS_A, 0, "\xe3\x81\x82", 2, 2},
                            // A code whose character (U+00A0) is no full-width one shows as ?.
                            {0x2922, 0, "?", 1, 1}};
    constexpr unsigned KINDS = sizeof pieces / sizeof pieces[0];
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        term_screen_reset(screen, 80, 24);
        screen.ambiguous_wide = wide;
        TerminalModel terminal(80, 24, wide ? "\xe2\x96\xa0\xe2\x80\xbb" : "");
        unsigned seed = 12345;
        auto next = [&](unsigned n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        std::vector<int> line[2];  // pieces in rows 3 and 4
        for (int round = 0; round < 400; ++round) {
            std::vector<int>& pieces_in = line[next(2)];
            size_t at = pieces_in.empty() ? 0 : next(static_cast<unsigned>(pieces_in.size() + 1));
            switch (next(3)) {
                case 0:
                    for (unsigned n = 1 + next(3); n > 0; --n)
                        pieces_in.insert(pieces_in.begin() + static_cast<long>(at),
                                         static_cast<int>(next(KINDS)));
                    break;
                case 1:
                    if (at < pieces_in.size()) pieces_in.erase(pieces_in.begin() + static_cast<long>(at));
                    break;
                default:
                    if (at < pieces_in.size()) pieces_in[at] = static_cast<int>(next(KINDS));
                    break;
            }
            cells.clear();
            std::string expected[2];
            int cursor_row = 3 + static_cast<int>(next(2)), cursor_col = 1, cursor_x = 1;
            size_t cursor_piece = next(8);
            for (int r = 0; r < 2; ++r) {
                // Kept within the window: pieces past its end are dropped.
                int col = 1, x = 1;
                std::vector<int> kept;
                for (int k : line[r]) {
                    const Piece& p = pieces[k];
                    int cell_count = p.jis != 0 ? 2 : 1;
                    if (col + cell_count > SCREEN_COLUMNS) break;
                    if (r == cursor_row - 3 && kept.size() == cursor_piece) {
                        cursor_col = col;
                        cursor_x = x;
                    }
                    if (p.jis != 0)
                        cells.wide(3 + r, col, p.jis);
                    else
                        cells.cells[3 + r][col] = {ScreenCell::half_width, p.byte};
                    col += cell_count;
                    x += wide ? p.wide_columns : p.narrow_columns;
                    expected[r] += p.text;
                    kept.push_back(k);
                }
                line[r] = kept;
                if (!expected[r].empty()) expected[r] = " " + expected[r];
            }
            std::string out = update(true, cursor_row, cursor_col);
            terminal.feed(out);
            ASSERT_EQ(terminal.line(3), expected[0]) << "round " << round << ": " << out;
            ASSERT_EQ(terminal.line(4), expected[1]) << "round " << round << ": " << out;
            ASSERT_EQ(terminal.cursor_y(), cursor_row) << "round " << round;
            ASSERT_EQ(terminal.cursor_x(), cursor_x) << "round " << round << ": " << out;
        }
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
    // With ■ one column wide, one more cell fits; what changes is written
    // again from the line's start, never past its edge.
    screen.ambiguous_wide = false;
    TerminalModel terminal(10, 4);
    terminal.feed(out);
    cells.clear();
    cells.wide(0, 1, JIS_SQUARE);
    cells.text(0, 3, "0123456789");
    terminal.feed(update(false));
    EXPECT_EQ(terminal.line(0),
              " \xe2\x96\xa0"
              "01234567");
    cells.text(0, 4, "X");
    terminal.feed(update(true, 0, 5));
    EXPECT_EQ(terminal.line(0),
              " \xe2\x96\xa0"
              "0X234567");
    EXPECT_EQ(terminal.cursor_x(), 4);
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

// Rows the front end does not report are taken as they were: after keys that
// changed only the rows at the top, a line closed below them still moves the
// rows under it with a deleted line, and one opened with an inserted line.
TEST_F(TermScreenTest, RowsMovedAfterKeysThatChangedOthersAreStillScrolled) {
    TerminalModel terminal(80, 24);
    terminal.feed("\x1b[H\x1b[2J\x1b[1;7r");
    auto line = [](int n) { return "line number " + std::to_string(n) + " with some text on it"; };
    for (int r = 0; r < 7; ++r) cells.text(r, 1, line(r));
    terminal.feed(update(false));
    auto show = [&](unsigned changed) {
        std::string out;
        term_screen_update(screen, cells.cells, false, 0, 1, out, changed);
        terminal.feed(out);
        for (int r = 0; r < 7; ++r) {
            std::string want;
            for (const ScreenCell& cell : cells.cells[r]) want += screen_cell_utf8(cell);
            while (!want.empty() && want.back() == ' ') want.pop_back();
            EXPECT_EQ(terminal.line(r), want) << r << ": " << out;
        }
        return out;
    };
    for (const char* typed : {"Xline", "XYline"}) {
        cells.text(0, 1, typed);
        cells.text(1, 1, typed);
        show(0x3);
    }
    // Line 4 closed: rows 3 to 6 show the lines after it, the last one new.
    for (int r = 3; r < 6; ++r) cells.text(r, 1, line(r + 1));
    for (int c = 1; c < SCREEN_COLUMNS; ++c) cells.cells[6][c] = {ScreenCell::blank, 0x20};
    cells.text(6, 1, "new");
    std::string out = show(0x78);
    EXPECT_EQ(out, "\x1b[4H\x1b[M\x1b[7;2Hnew") << out;
    // And opened again.
    for (int r = 3; r < 7; ++r) cells.text(r, 1, line(r));
    out = show(0x78);
    EXPECT_NE(out.find("\x1b[L"), std::string::npos) << out;
    EXPECT_LT(out.size(), line(3).size() + 12) << out;
}

}  // namespace

namespace {

// Under a terminal without insert and delete line (vt100) a line cut on row
// 1 moves the rows below it up by scrolling the whole text area: row 0,
// whose cells did not change and which the front end does not report, goes
// with them and must be written back.
TEST_F(TermScreenTest, RowsAScrollMovesAreWrittenThoughTheyDidNotChange) {
    TermEntry entry = TermEntry::load("vt100");
    TermCaps caps;
    ASSERT_TRUE(load_term_caps("vt100", caps));
    screen.caps = &caps;
    term_screen_reset(screen, 80, 24);
    TerminalModel terminal(entry, 80, 24);
    auto text = [](int r) { return "line number " + std::to_string(r) + " with some text on it"; };
    for (int r = 0; r < 7; ++r) cells.text(r, 1, text(r));
    terminal.feed(update(false));
    cells.clear();
    cells.text(0, 1, text(0));
    for (int r = 1; r < 6; ++r) cells.text(r, 1, text(r + 1));
    cells.text(6, 1, "new");
    std::string out;
    term_screen_update(screen, cells.cells, false, 0, 1, out, ALL_SCREEN_ROWS & ~1u);
    terminal.feed(out);
    EXPECT_EQ(terminal.line(0), " " + text(0)) << out;
    for (int r = 1; r < 6; ++r) EXPECT_EQ(terminal.line(r), " " + text(r + 1)) << r << ": " << out;
    EXPECT_EQ(terminal.line(6), " new") << out;
}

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
    // Text reaching the window's last column is pushed out of it into the
    // rest of a wider terminal, where it would stay visible: it is erased there.
    std::string digits;
    for (int i = 0; i < 59; ++i) digits += static_cast<char>('0' + i % 10);
    cells.clear();
    cells.text(0, 1, digits);
    update(false);
    cells.text(0, 1, digits.substr(0, 9) + "X" + digits.substr(9, 49));
    EXPECT_EQ(update(false), "\x1b[50D\x1b[@X\x1b[49C ");
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dog");
    update(false);
    // A short tail is cheaper to write again.
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dg");
    EXPECT_EQ(update(false), "\b\bg ");
}

TEST_F(TermScreenTest, TheDisplaysMovesAreMadeAsItMadeThem) {
    TerminalModel terminal(80, 24);
    terminal.feed("\x1b[H\x1b[2J\x1b[1;7r");
    cells.text(0, 1, "The quick brown fox jumps over the lazy dog");
    cells.text(1, 1, "jumps over the lazy dog");
    terminal.feed(update(false));
    // "Q" typed after "The quick ", and a letter wrapped into row 1 from
    // above: each row gets an insertion where the display moved its cells.
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dog");
    cells.text(1, 1, "Xjumps over the lazy dog");
    CellMoves moves = {};
    moves[0] = {{{11, 45, 1}}, 1, false};
    moves[1] = {{{1, 24, 1}}, 1, false};
    std::string out = update(false, 0, 1, &moves);
    EXPECT_EQ(out, "\x1b[1;12H\x1b[@Q\n\r \x1b[@X");
    // Then the "m" deleted: the terminal deletes one cell.
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dog");
    cells.text(1, 1, "Xjups over the lazy dog");
    moves[0] = {};
    moves[1] = {{{5, 25, -1}}, 1, false};
    out += update(false, 0, 1, &moves);
    EXPECT_EQ(out.substr(out.size() - 5), "ju\x1b[P") << out;
    terminal.feed(out);
    EXPECT_EQ(terminal.line(0), " The quick Qbrown fox jumps over the lazy dog");
    EXPECT_EQ(terminal.line(1), " Xjups over the lazy dog");
    // A row of full-width characters to the window's edge takes one in from
    // the row above and gives its last to the row below: that one is erased
    // first, rather than pushed half out of the window.
    auto kana_row = [&](int first) {
        for (int c = 1, k = first; c + 1 < SCREEN_COLUMNS; c += 2, ++k) cells.wide(2, c, JIS_A + k);
    };
    kana_row(1);
    terminal.feed(update(false));
    cells.clear();
    cells.text(0, 1, "The quick Qbrown fox jumps over the lazy dog");
    cells.text(1, 1, "Xjups over the lazy dog");
    kana_row(0);
    moves[1] = {};
    moves[2] = {{{1, 57, 2}}, 1, false};
    out = update(false, 0, 1, &moves);
    EXPECT_EQ(out, "\b\b\x1b[K\r \x1b[2@\xe3\x81\x82");
    terminal.feed(out);
    std::string row = " ";
    for (uint16_t k = 0; k < 29; ++k)
        row += screen_cell_utf8({ScreenCell::full_width, static_cast<uint16_t>(JIS_A + k)});
    EXPECT_EQ(terminal.line(2), row);
}

}  // namespace

namespace {

// Lines of text wrapped over the text rows as the editor wraps them, edited at
// random (characters typed and deleted, lines opened and closed, the window
// moved): after each update the terminal, all of its columns, shows the rows.
TEST_F(TermScreenTest, RandomEditsOfWrappedLinesShowAsTheCells) {
    struct Piece {
        uint16_t jis;  // 0: a half-width byte
        uint16_t byte;
        const char* text;
        int columns;
    };
    const Piece pieces[] = {{0, 'a', "a", 1},
                            {0, 'b', "b", 1},
                            {0, ' ', " ", 1},
                            {JIS_A, 0, "\xe3\x81\x82", 2},
                            {0x2423, 0, "\xe3\x81\x83", 2},
                            {JIS_SQUARE, 0, "\xe2\x96\xa0", 1}};
    constexpr unsigned KINDS = sizeof pieces / sizeof pieces[0];
    constexpr int LAST = SCREEN_COLUMNS - 2;  // the last cell text is wrapped at
    constexpr int TEXT_ROWS = SCREEN_ROWS - 1;
    // The built-in description, and terminals without insert and delete
    // (vt100), with them but no alternate screen (linux), xterm, and one that
    // can do nothing but place its cursor (no clearing, no autowrap off): the
    // model knows only the sequences of the entry.
    TermEntry cursor_only;
    cursor_only.strings["cup"] = "\x1b[%i%p1%d;%p2%dH";
    for (const char* term : {"", "vt100", "linux", "xterm", "cursor only"}) {
        bool by_hand = std::string(term) == "cursor only";
        TermCaps caps = builtin_term_caps();
        TermEntry entry = by_hand ? cursor_only : TermEntry::load(*term != '\0' ? term : "dumb");
        if (by_hand) {
            caps = TermCaps();
            caps.cup = cursor_only.get("cup");
        } else if (*term != '\0') {
            ASSERT_TRUE(load_term_caps(term, caps)) << term;
        }
        screen.caps = &caps;
        for (int width : {80, SCREEN_COLUMNS}) {
            for (bool ambiguous : {false, true}) {
                SCOPED_TRACE(std::string(*term != '\0' ? term : "built-in") + ", width " +
                             std::to_string(width) + (ambiguous ? ", with ambiguous width" : ""));
                term_screen_reset(screen, width, 24);
                TerminalModel terminal =
                    *term != '\0' ? TerminalModel(entry, width, 24) : TerminalModel(width, 24);
                cells.clear();
                terminal.feed(update(false));
                unsigned seed = 2024;
                auto next = [&](unsigned n) {
                    seed = seed * 1103515245u + 12345u;
                    return (seed >> 16) % n;
                };
                auto kind = [&] { return static_cast<int>(next(ambiguous ? KINDS : KINDS - 1)); };
                std::vector<std::vector<int>> lines(12);
                for (auto& line : lines)
                    for (unsigned n = next(90); n > 0; --n) line.push_back(kind());
                size_t top = 0;
                for (int round = 0; round < 300; ++round) {
                    // Four lines may be left, and top + 2 is then past them.
                    std::vector<int>& line = lines[std::min<size_t>(top + next(3), lines.size() - 1)];
                    size_t at = next(static_cast<unsigned>(line.size() + 1));
                    switch (next(8)) {
                        case 0:
                            lines.insert(lines.begin() + static_cast<long>(top + next(3)),
                                         std::vector<int>());
                            break;
                        case 1:
                            if (lines.size() > 4)
                                lines.erase(lines.begin() + static_cast<long>(top + next(3)));
                            break;
                        case 2:
                            top = next(3);
                            break;
                        case 3:
                        case 4:
                            if (at < line.size()) line.erase(line.begin() + static_cast<long>(at));
                            break;
                        default:
                            for (unsigned n = 1 + next(2) * next(3); n > 0; --n)
                                line.insert(line.begin() + static_cast<long>(at), kind());
                            break;
                    }
                    cells.clear();
                    cells.text(TEXT_ROWS, 1, "status " + std::to_string(round));
                    std::vector<std::string> expected(SCREEN_ROWS);
                    expected[TEXT_ROWS] = " status " + std::to_string(round);
                    int row = 0, col = 1, cursor_row = -1, cursor_col = 0, cursor_x = 0;
                    for (size_t l = top; l < lines.size() && row < TEXT_ROWS; ++l) {
                        col = 1;
                        expected[static_cast<size_t>(row)] = " ";
                        int x = 1;
                        for (size_t k = 0; k < lines[l].size() && row < TEXT_ROWS; ++k) {
                            const Piece& p = pieces[lines[l][k]];
                            int cell_count = p.jis != 0 ? 2 : 1;
                            if (col + cell_count - 1 > LAST) {
                                if (++row == TEXT_ROWS) break;
                                col = x = 1;
                                expected[static_cast<size_t>(row)] = " ";
                            }
                            if (cursor_row < 0 && next(40) == 0) {
                                cursor_row = row;
                                cursor_col = col;
                                cursor_x = x;
                            }
                            if (p.jis != 0)
                                cells.wide(row, col, p.jis);
                            else
                                cells.cells[row][col] = {ScreenCell::half_width, p.byte};
                            expected[static_cast<size_t>(row)] += p.text;
                            col += cell_count;
                            x += p.columns;
                        }
                        ++row;
                    }
                    if (cursor_row < 0) cursor_row = cursor_col = cursor_x = 0;
                    // The display's moves, here made up: what they say may be
                    // wrong or lost, never the screen.
                    CellMoves moves = {};
                    for (RowMoves& row_moves : moves) {
                        row_moves.count = static_cast<int>(next(3));
                        row_moves.lost = next(8) == 0;
                        for (int m = 0; m < row_moves.count; ++m) {
                            int first = 1 + static_cast<int>(next(LAST));
                            int shift = static_cast<int>(next(7)) - 3;
                            row_moves.moves[m] = {
                                static_cast<int8_t>(first),
                                static_cast<int8_t>(first + 1 + next(SCREEN_COLUMNS - first)),
                                static_cast<int8_t>(shift)};
                        }
                    }
                    std::string out = update(true, cursor_row, cursor_col, next(2) == 0 ? &moves : nullptr);
                    terminal.feed(out);
                    for (int r = 0; r < SCREEN_ROWS; ++r) {
                        std::string want = expected[static_cast<size_t>(r)];
                        while (!want.empty() && want.back() == ' ') want.pop_back();
                        ASSERT_EQ(terminal.line(r), want)
                            << "round " << round << ", row " << r << ": " << out;
                    }
                    ASSERT_EQ(terminal.cursor_y(), cursor_row) << "round " << round << ": " << out;
                    ASSERT_EQ(terminal.cursor_x(), cursor_x) << "round " << round << ": " << out;
                }
                EXPECT_TRUE(terminal.foreign_sequences().empty()) << *terminal.foreign_sequences().begin();
            }
        }
    }
}

}  // namespace
