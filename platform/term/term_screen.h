// The terminal's picture of the editor's window: the cells last shown, and
// the bytes that bring a terminal from them to new cells.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/term/term_caps.h"

using ScreenCells = ScreenCell[SCREEN_ROWS][SCREEN_COLUMNS];
constexpr unsigned ALL_SCREEN_ROWS = (1u << SCREEN_ROWS) - 1;

// A sequence of caps filled with its parameters, kept in the screen when
// first made, so that weighing a cursor move formats nothing. stored: 0 not
// made yet, 255 not kept (longer than text, or one whose result may change
// from one use to the next), else 1 + its length.
struct KeptSequence {
    uint8_t stored;
    char text[15];
};
constexpr int KEPT_PARAMETERS = 128;  // values 0 ... 127 of a parameter are kept
enum KeptKind {
    KEPT_HPA,
    KEPT_CUD,
    KEPT_CUU,
    KEPT_CUF,
    KEPT_CUB,
    KEPT_ICH,
    KEPT_DCH,
    KEPT_IL,
    KEPT_DL,
    KEPT_KINDS
};
struct KeptSequences {
    const TermCaps* caps;  // the capabilities of the update under way (null: to be checked)
    // The capabilities they were made from (cup last), once made.
    bool made;
    std::string made_from[KEPT_KINDS + 1];
    KeptSequence cup[SCREEN_ROWS][KEPT_PARAMETERS];
    KeptSequence with_count[KEPT_KINDS][KEPT_PARAMETERS];
    bool cup_varies, count_varies[KEPT_KINDS];  // a sequence with variables of its own: not kept
    size_t one_step[KEPT_KINDS];                // the size of the one-step capability (0: none)
    bool counted[KEPT_KINDS];                   // whether there is one taking a count
    // Cursor moves weighed, by where from and where to (key 0: none), where
    // no sequence varies.
    struct Move {
        uint64_t key;
        uint8_t way;
        uint16_t size;
    } moves[64];
    bool moves_kept;
};

struct TermScreen {
    // What the terminal can do (the built-in description when null); kept
    // by a reset, and changed only before one.
    const TermCaps* caps;
    ScreenCells shown;  // what the terminal shows in the window's cells
    bool known;         // false: the next update clears the terminal first
    int width;          // the terminal's size in cells
    int height;
    int at_row;       // where the terminal's cursor stands, -1 when unsure
    int at_col;       // a terminal column: fewer than cells where ambiguous width is narrow
    bool cursor_on;   // whether the terminal's cursor is showing
    int region_rows;  // the scrolling region: lines 1 to region_rows (0: none set)
    // How the terminal draws characters of East Asian ambiguous width (○ ★ α
    // ─): two columns when true, one when false. A property of the terminal,
    // kept by a reset.
    bool ambiguous_wide;
    // During an update: where the cursor is to stand at its end, and the
    // offset in the bytes drawn where the terminal's cursor first stood
    // there (-1: not yet), so that it can be saved there and restored.
    int goal_row, goal_col;
    long goal_at;
    // Per row: whether shown may hold a character the terminal draws narrow
    // (one whose width is not known to be two columns), found when the row
    // was written; under the ambiguous width narrow_with.
    bool may_be_narrow[SCREEN_ROWS];
    bool narrow_with;
    // Per row: whether shown is the cells last given for it, once compared
    // (0: not yet, 1: it is, -1: it is not).
    int8_t shows_given[SCREEN_ROWS];
    KeptSequences kept;  // checked again after a reset
};

// Moves the display made of a row's cells since the last update, in order
// (move_cells): cells column ... end_column - 1 went shift cells further on.
struct CellMove {
    int8_t column, end_column, shift;
};
constexpr int MOST_CELL_MOVES = 4;
struct RowMoves {
    CellMove moves[MOST_CELL_MOVES];
    int count;
    bool lost;  // more came than are kept: the row's moves are not known
};
using CellMoves = RowMoves[SCREEN_ROWS];

// The room an update's bytes are gathered in, made once: with the built-in
// sequences no update takes more. Per cell its longest text (4 bytes) behind
// a cursor position (8 bytes: ESC [ 8 ; 60 H), per row 128 more for an erase
// and the moves of its characters (each a position and an insertion), and
// 256 for the clear, the scrolling region and the cursor's save, restore,
// hiding and showing: 8 x (60 x 12 + 128) + 256 = 7040 bytes.
constexpr size_t TERM_ROW_BYTES = SCREEN_COLUMNS * (8 + 4) + 128;
constexpr size_t TERM_UPDATE_BYTES = SCREEN_ROWS * TERM_ROW_BYTES + 256;

// Forgets what the terminal shows, so that the next update draws everything.
// Every sequence written is one of caps; where the terminal lacks one, the
// update does without it (a row written again instead of moved, say).
void term_screen_reset(TermScreen& screen, int width, int height);

// Appends to out the bytes that make the terminal show cells, with its cursor
// in front of cell (cursor_row, cursor_col) or hidden when cursor_visible is
// false. In a terminal that draws ambiguous-width characters narrow, each of
// them takes one column and the rest of its row follows it directly. Only cells that changed are written;
// nothing at all when none did. Rows outside changed_rows (bit r for row r) are taken to hold the cells
// they held at the last update, and are not written again. The
// first update after a reset clears the terminal and sets its scrolling region to the text rows.
// A row whose moves are given has the terminal move its characters the same way (insert or delete
// characters) before the cells still different are written; other rows have the moves guessed.
void term_screen_update(TermScreen& screen, const ScreenCells& cells, bool cursor_visible, int cursor_row,
                        int cursor_col, std::string& out, unsigned changed_rows = ALL_SCREEN_ROWS,
                        const CellMoves* moves = nullptr);

// always_double_width: see platform/private/screen_state.h.
