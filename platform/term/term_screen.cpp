// Writes the editor's window to a terminal: one terminal column per 8-pixel
// cell (but one for a character of ambiguous width the terminal draws
// narrow), row r on terminal line r + 1, and only the cells that changed.
#include "platform/term/term_screen.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <unordered_map>

#include "platform/code_table.h"
#include "platform/private/screen_state.h"

namespace {

// The bytes of an update are gathered in strings kept from one update to
// the next, their room made once (TERM_UPDATE_BYTES), so that drawing
// allocates nothing; with a terminal's longer sequences a string grows.
constexpr size_t SEQUENCE_BYTES = 64;  // a sequence filled with its parameters
struct Scratch {
    std::string filled;                 // a sequence not kept
    std::string by_writing, coming_in;  // a row's
    std::string drawn;                  // the update's
    Scratch() {
        filled.reserve(SEQUENCE_BYTES);
        for (std::string* s : {&by_writing, &coming_in}) s->reserve(TERM_ROW_BYTES);
        drawn.reserve(TERM_UPDATE_BYTES);
    }
};
Scratch& scratch() {
    static Scratch kept;
    return kept;
}

bool same_cell(const ScreenCell& a, const ScreenCell& b) { return a.kind == b.kind && a.code == b.code; }

// The bits of two cells that hold something: all but the padding byte
// behind each cell's kind.
uint64_t meaning_of_pair() {
    static_assert(sizeof(ScreenCell) == 4 && offsetof(ScreenCell, code) == 2,
                  "a cell is its kind, a padding byte and its code");
    constexpr unsigned char MEANING_BYTES[8] = {0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF};
    uint64_t meaning;
    std::memcpy(&meaning, MEANING_BYTES, sizeof meaning);
    return meaning;
}

// Whether cells c ... c + 3 of two rows differ, compared at once as sixteen bytes.
bool pairs_differ(const ScreenCell* a, const ScreenCell* b, int c) {
    uint64_t meaning = meaning_of_pair(), x[2], y[2];
    std::memcpy(x, a + c, sizeof x);
    std::memcpy(y, b + c, sizeof y);
    return (((x[0] ^ y[0]) | (x[1] ^ y[1])) & meaning) != 0;
}

// The first cell from which two rows may differ before width: those before
// are alike, passed over four at a time.
int alike_before(const ScreenCell* a, const ScreenCell* b, int width) {
    int c = 0;
    while (c + 3 < width && !pairs_differ(a, b, c)) c += 4;
    return c;
}

bool same_row(const ScreenCell* a, const ScreenCell* b) {
    static_assert(SCREEN_COLUMNS % 4 == 0, "rows are compared four cells at a time");
    for (int c = 0; c < SCREEN_COLUMNS; c += 4)
        if (pairs_differ(a, b, c)) return false;
    return true;
}

// The cells of two rows that differ before width, bit c for cell c: four
// cells alike are passed over at once.
uint64_t differing_cells(const ScreenCell* a, const ScreenCell* b, int width) {
    static_assert(SCREEN_COLUMNS <= 64, "a row's cells are a mask of 64 bits");
    uint64_t differing = 0;
    for (int c = 0; c < width; c += 4) {
        if (c + 3 < width && !pairs_differ(a, b, c)) continue;
        for (int k = c; k < c + 4 && k < width; ++k)
            differing |= (same_cell(a[k], b[k]) ? 0u : 1u) * (uint64_t{1} << k);
    }
    return differing;
}

bool is_head(const ScreenCell& cell) { return cell.kind == ScreenCell::full_width; }
bool is_tail(const ScreenCell& cell) { return cell.kind == ScreenCell::full_width_tail; }

// The terminal's capabilities, as an update found them (see term_screen_update).
const TermCaps& caps_of(const TermScreen& screen) { return *screen.kept.caps; }

// cap filled with its parameters, kept in slot (where there is one) once
// made; the text lasts until the next call.
constexpr uint8_t NOT_KEPT = 255;
std::string_view filled(KeptSequence* slot, const std::string& cap, int p1, int p2 = 0) {
    if (slot != nullptr && slot->stored != 0 && slot->stored != NOT_KEPT)
        return {slot->text, static_cast<size_t>(slot->stored - 1)};
    std::string& text = scratch().filled;
    text.clear();
    // A sequence kept here is made once: append_with_params's own table
    // need not hold it too.
    if (slot == nullptr || !fill_simply(cap, p1, p2, text)) {
        text.clear();
        append_with_params(text, cap, p1, p2);
    }
    if (slot != nullptr && slot->stored == 0) {
        slot->stored = NOT_KEPT;
        if (text.size() < sizeof slot->text) {
            std::copy(text.begin(), text.end(), slot->text);
            slot->stored = static_cast<uint8_t>(text.size() + 1);
        }
    }
    return text;
}

// The capability taking a count of kind, and the one of a single step (empty
// where there is none).
const std::string& counted_cap(const TermCaps& caps, KeptKind kind) {
    static constexpr std::string TermCaps::*OF_KIND[KEPT_KINDS] = {
        &TermCaps::hpa, &TermCaps::cud, &TermCaps::cuu, &TermCaps::cuf, &TermCaps::cub,
        &TermCaps::ich, &TermCaps::dch, &TermCaps::il,  &TermCaps::dl};
    return caps.*OF_KIND[kind];
}
const std::string& one_step_cap(const TermCaps& caps, KeptKind kind) {
    static const std::string none;
    static constexpr std::string TermCaps::*OF_KIND[KEPT_KINDS] = {
        nullptr,         &TermCaps::cud1, &TermCaps::cuu1, &TermCaps::cuf1, &TermCaps::cub1,
        &TermCaps::ich1, &TermCaps::dch1, &TermCaps::il1,  &TermCaps::dl1};
    return kind == KEPT_HPA ? none : caps.*OF_KIND[kind];
}

std::string_view filled_count(TermScreen& screen, KeptKind kind, int n) {
    KeptSequence* slot = n >= 0 && n < KEPT_PARAMETERS && !screen.kept.count_varies[kind]
                             ? &screen.kept.with_count[kind][n]
                             : nullptr;
    return filled(slot, counted_cap(caps_of(screen), kind), n);
}

std::string_view filled_position(TermScreen& screen, int row, int col) {
    KeptSequence* slot =
        row >= 0 && row < SCREEN_ROWS && col >= 0 && col < KEPT_PARAMETERS && !screen.kept.cup_varies
            ? &screen.kept.cup[row][col]
            : nullptr;
    return filled(slot, caps_of(screen).cup, row, col);
}

// Their sizes, from what is kept where it is.
size_t kept_size(const KeptSequence& slot) {
    return slot.stored != 0 && slot.stored != NOT_KEPT ? slot.stored - 1u : 0;
}

[[gnu::noinline]] size_t filled_count_size(TermScreen& screen, KeptKind kind, int n) {
    return filled_count(screen, kind, n).size();
}

size_t count_size(TermScreen& screen, KeptKind kind, int n) {
    size_t size = n >= 0 && n < KEPT_PARAMETERS ? kept_size(screen.kept.with_count[kind][n]) : 0;
    return size > 0 ? size : filled_count_size(screen, kind, n);
}

[[gnu::noinline]] size_t filled_position_size(TermScreen& screen, int row, int col) {
    return filled_position(screen, row, col).size();
}

size_t position_size(TermScreen& screen, int row, int col) {
    size_t size = row >= 0 && row < SCREEN_ROWS && col >= 0 && col < KEPT_PARAMETERS
                      ? kept_size(screen.kept.cup[row][col])
                      : 0;
    return size > 0 ? size : filled_position_size(screen, row, col);
}

// n steps of one kind: the one-step capability for a single step (or
// repeated up to repeat steps), else the one taking a count, else the one
// step repeated; none where the terminal has neither. steps_size gives their
// bytes (NO_WAY: none), steps appends them.
constexpr size_t NO_WAY = SIZE_MAX;
enum class Steps { none, repeated, counted };
Steps steps_way(const TermCaps& caps, KeptKind kind, int n, int repeat) {
    const std::string& one = one_step_cap(caps, kind);
    bool counted = !counted_cap(caps, kind).empty();
    if (!one.empty() && (n == 1 || n <= repeat || !counted)) return Steps::repeated;
    return counted ? Steps::counted : Steps::none;
}

size_t steps_size(TermScreen& screen, KeptKind kind, int n, int repeat) {
    size_t one = screen.kept.one_step[kind];
    bool counted = screen.kept.counted[kind];
    if (one != 0 && (n == 1 || n <= repeat || !counted)) return one * static_cast<size_t>(n);
    return counted ? count_size(screen, kind, n) : NO_WAY;
}

// Append what filled_count and filled_position give, from what is kept
// where it is.
void append_count(TermScreen& screen, KeptKind kind, int n, std::string& out) {
    size_t size = n >= 0 && n < KEPT_PARAMETERS ? kept_size(screen.kept.with_count[kind][n]) : 0;
    if (size > 0)
        out.append(screen.kept.with_count[kind][n].text, size);
    else
        out += filled_count(screen, kind, n);
}

void append_position(TermScreen& screen, int row, int col, std::string& out) {
    bool in = row >= 0 && row < SCREEN_ROWS && col >= 0 && col < KEPT_PARAMETERS;
    size_t size = in ? kept_size(screen.kept.cup[row][col]) : 0;
    if (size > 0)
        out.append(screen.kept.cup[row][col].text, size);
    else
        out += filled_position(screen, row, col);
}

bool steps(TermScreen& screen, KeptKind kind, int n, int repeat, std::string& out) {
    const KeptSequences& kept = screen.kept;
    if (kept.one_step[kind] != 0 && (n == 1 || n <= repeat || !kept.counted[kind])) {
        const std::string& one = one_step_cap(caps_of(screen), kind);
        for (int i = 0; i < n; ++i) out += one;
        return true;
    }
    if (kept.counted[kind]) append_count(screen, kind, n, out);
    return kept.counted[kind];
}

// Records where in out the terminal's cursor first stands where the update
// leaves it.
void note_cursor(TermScreen& screen, const std::string& out) {
    if (screen.goal_at < 0 && screen.at_row == screen.goal_row && screen.at_col == screen.goal_col)
        screen.goal_at = static_cast<long>(out.size());
}

// The cursor stands in terminal column x after writing: a terminal that
// cannot turn autowrap off may have moved it on to the next line from the
// last column.
void wrote_up_to(TermScreen& screen, int x) {
    if (x < screen.width) {
        screen.at_col = x;
        return;
    }
    screen.at_col = -1;
    if (caps_of(screen).rmam.empty()) screen.at_row = -1;
}

// The shortest of the moves the terminal understands from where its cursor
// stands: a position, or steps up, down, left and right, a carriage return,
// a column, backspaces, and a line feed inside the scrolling region.
// weigh_move finds it by the bytes each takes (size 0: the cursor stands
// there already, or the terminal cannot move it), make_move writes it.
enum class MoveWay { none, position, home, by_return, by_column, by_steps };
struct CursorMove {
    MoveWay way;
    size_t size;
};

CursorMove find_move(TermScreen& screen, int row, int col) {
    CursorMove best = {MoveWay::none, 0};
    const TermCaps& caps = caps_of(screen);
    auto consider = [&](MoveWay way, size_t size) {
        if (best.size == 0 || size < best.size) best = {way, size};
    };
    if (!caps.cup.empty()) consider(MoveWay::position, position_size(screen, row, col));
    if (row == 0 && col == 0 && !caps.home.empty()) consider(MoveWay::home, caps.home.size());
    // Steps down stop at the scrolling region's last line.
    bool crosses_region = screen.at_row < screen.region_rows && row >= screen.region_rows;
    if (screen.at_row < 0 || crosses_region) return best;
    // A line feed (the usual one step down) scrolls only on the region's
    // last line, which steps down within the region never leave.
    int dy = row - screen.at_row;
    size_t vertical = dy > 0   ? steps_size(screen, KEPT_CUD, dy, 0)
                      : dy < 0 ? steps_size(screen, KEPT_CUU, -dy, 0)
                               : 0;
    if (vertical == NO_WAY) return best;
    if (!caps.cr.empty()) {
        size_t horizontal = col == 0 ? 0 : steps_size(screen, KEPT_CUF, col, 0);
        if (horizontal != NO_WAY) consider(MoveWay::by_return, vertical + caps.cr.size() + horizontal);
    }
    if (!caps.hpa.empty()) consider(MoveWay::by_column, vertical + count_size(screen, KEPT_HPA, col));
    int dx = col - screen.at_col;
    if (screen.at_col >= 0) {
        size_t horizontal = dx == 0  ? 0
                            : dx > 0 ? steps_size(screen, KEPT_CUF, dx, 0)
                                     : steps_size(screen, KEPT_CUB, -dx, 2);
        if (horizontal != NO_WAY) consider(MoveWay::by_steps, vertical + horizontal);
    }
    return best;
}

// The moves found are kept: a key mostly makes the moves of the key before.
CursorMove weigh_move(TermScreen& screen, int row, int col) {
    if (screen.at_row == row && screen.at_col == col) return {MoveWay::none, 0};
    if (!screen.kept.moves_kept || row >= UINT8_MAX || col >= UINT8_MAX) return find_move(screen, row, col);
    auto field = [](int value) { return static_cast<uint64_t>(static_cast<uint16_t>(value + 1)); };
    uint64_t key = 1ull << 63 | field(screen.region_rows) << 48 | field(screen.at_row) << 32 |
                   field(screen.at_col) << 16 | field(row) << 8 | field(col);
    KeptSequences::Move& kept = screen.kept.moves[(key * 0x9E3779B97F4A7C15u) >> 58];
    if (kept.key == key) return {static_cast<MoveWay>(kept.way), kept.size};
    CursorMove move = find_move(screen, row, col);
    if (move.size <= UINT16_MAX)
        kept = {key, static_cast<uint8_t>(move.way), static_cast<uint16_t>(move.size)};
    return move;
}

void make_move(TermScreen& screen, int row, int col, MoveWay way, std::string& out) {
    const TermCaps& caps = caps_of(screen);
    switch (way) {
        case MoveWay::none:
            return;
        case MoveWay::position:
            append_position(screen, row, col, out);
            return;
        case MoveWay::home:
            out += caps.home;
            return;
        default:
            break;
    }
    int dy = row - screen.at_row;
    if (dy > 0) steps(screen, KEPT_CUD, dy, 0, out);
    if (dy < 0) steps(screen, KEPT_CUU, -dy, 0, out);
    int dx = col - screen.at_col;
    if (way == MoveWay::by_return) {
        out += caps.cr;
        if (col > 0) steps(screen, KEPT_CUF, col, 0, out);
    } else if (way == MoveWay::by_column) {
        append_count(screen, KEPT_HPA, col, out);
    } else if (dx > 0) {
        steps(screen, KEPT_CUF, dx, 0, out);
    } else if (dx < 0) {
        steps(screen, KEPT_CUB, -dx, 2, out);
    }
}

// Makes that move.
void move_cursor(TermScreen& screen, int row, int col, std::string& out) {
    if (screen.at_row == row && screen.at_col == col) return;
    make_move(screen, row, col, weigh_move(screen, row, col).way, out);
    screen.at_row = row;
    screen.at_col = col;
    note_cursor(screen, out);
}

// A cell whose text is one plain byte, cheaper to write again than to move past.
bool is_simple(const ScreenCell& cell) {
    return cell.kind == ScreenCell::blank ||
           (cell.kind == ScreenCell::half_width && cell.code >= 0x20 && cell.code < 0x7F);
}

bool simple_from(const ScreenCell* row_cells, int from, int col) {
    for (int c = from; c < col; ++c)
        if (!is_simple(row_cells[c])) return false;
    return true;
}

void write_simple(const ScreenCell* row_cells, int from, int col, std::string& out) {
    for (int c = from; c < col; ++c)
        out += row_cells[c].kind == ScreenCell::blank ? ' ' : static_cast<char>(row_cells[c].code);
}

// Brings the terminal's cursor to (row, col) in front of dirty cells: a
// move, or where that is shorter, a few plain cells of the row written again
// from where the cursor stands or from the line's start (from the line above
// by a line feed).
void go_to(TermScreen& screen, const ScreenCell* row_cells, int row, int col, std::string& out) {
    constexpr int REWRITE = 4;
    if (screen.at_row == row && screen.at_col == col) return;
    CursorMove move = weigh_move(screen, row, col);
    size_t best = move.size;
    enum { by_move, from_cursor, from_line_start } way = by_move;
    if (screen.at_row == row && screen.at_col >= 0 && screen.at_col <= col &&
        col - screen.at_col <= REWRITE && simple_from(row_cells, screen.at_col, col)) {
        size_t size = static_cast<size_t>(col - screen.at_col);
        if (size < best) {
            best = size;
            way = from_cursor;
        }
    }
    const TermCaps& caps = caps_of(screen);
    bool down = row == screen.at_row + 1 && row < screen.region_rows && !caps.cud1.empty();
    if (screen.at_row >= 0 && col <= REWRITE && !caps.cr.empty() && (row == screen.at_row || down) &&
        simple_from(row_cells, 0, col)) {
        down = row != screen.at_row;
        size_t size = (down ? caps.cud1.size() : 0) + caps.cr.size() + static_cast<size_t>(col);
        if (size < best) way = from_line_start;
    }
    if (way == by_move) {
        make_move(screen, row, col, move.way, out);
    } else if (way == from_cursor) {
        write_simple(row_cells, screen.at_col, col, out);
    } else {
        if (down) out += caps.cud1;
        out += caps.cr;
        write_simple(row_cells, 0, col, out);
    }
    screen.at_row = row;
    screen.at_col = col;
    note_cursor(screen, out);
}

// The rest of the row from col on is blank in cells.
bool blank_from(const ScreenCell* cells, int col, int width) {
    for (int c = col; c < width; ++c)
        if (cells[c].kind != ScreenCell::blank) return false;
    return true;
}

// Whether the terminal may insert (shift > 0) or delete (shift < 0) |shift|
// blank cells at col of the row it shows: not where that would split a
// double-width character. Where the terminal is wider than the window, cells
// pushed past its edge stay visible there: *outside tells how many terminal
// columns from the edge on are then to be erased (0: none), and where
// may_push_out is false such a shift is not taken. shift_cells makes the
// shift in the row, shifted_row in a copy of it (result).
bool shift_fits(const ScreenCell* shown, int width, bool window_fills_line, bool may_push_out, int col,
                int shift, int* outside) {
    if (is_tail(shown[col])) return false;
    *outside = 0;
    for (int c = width - shift; shift > 0 && !window_fills_line && c < width; ++c)
        if (shown[c].kind != ScreenCell::blank) *outside = shift;
    if (*outside > 0 && !may_push_out) return false;
    if (shift < 0 && col - shift < width && is_tail(shown[col - shift])) return false;
    // A double-width character pushed half out of the window is written
    // again (see shift_cells); one whose other half stays visible right of it
    // is not pushed.
    int to_edge = width - 1 - shift;  // the cell that comes to the window's last
    return !(*outside > 0 && to_edge >= col && to_edge < width && is_head(shown[to_edge]));
}

void shift_cells(ScreenCell* row, int width, int col, int shift) {
    constexpr ScreenCell BLANK = {ScreenCell::blank, 0x20};
    if (shift > 0) {
        int kept = std::max(width - col - shift, 0);
        std::copy_backward(row + col, row + col + kept, row + col + shift + kept);
        std::fill(row + col, row + std::min(col + shift, width), BLANK);
    } else {
        int kept = std::max(width - col + shift, 0);
        std::copy(row + col - shift, row + col - shift + kept, row + col);
        std::fill(row + col + kept, row + width, BLANK);
    }
    if (is_head(row[width - 1])) row[width - 1] = {ScreenCell::unknown, 0xFFFF};
}

bool shifted_row(const ScreenCell* shown, int width, bool window_fills_line, bool may_push_out, int col,
                 int shift, ScreenCell* result, int* outside) {
    if (!shift_fits(shown, width, window_fills_line, may_push_out, col, shift, outside)) return false;
    std::copy(shown, shown + SCREEN_COLUMNS, result);
    shift_cells(result, width, col, shift);
    return true;
}

int mismatches(const ScreenCell* a, const ScreenCell* b, int from, int width) {
    int n = 0;
    for (int c = from; c < width; ++c) n += same_cell(a[c], b[c]) ? 0 : 1;
    return n;
}

// The mismatches of cells with the row shown shifted as shift_cells would
// shift it, counted only up to limit.
int shifted_mismatches(const ScreenCell* shown, const ScreenCell* cells, int width, int col, int shift,
                       int limit) {
    constexpr ScreenCell BLANK = {ScreenCell::blank, 0x20}, UNKNOWN = {ScreenCell::unknown, 0xFFFF};
    int n = 0;
    for (int c = col; c < width && n < limit; ++c) {
        int from = c - shift;
        const ScreenCell& moved = from >= col && from < width ? shown[from] : BLANK;
        n += same_cell(c == width - 1 && is_head(moved) ? UNKNOWN : moved, cells[c]) ? 0 : 1;
    }
    return n;
}

// Whether the terminal draws the character of this full-width cell in one
// column: one of East Asian ambiguous width where the terminal draws those
// narrow, and the ? of a code without a character anywhere. Its tail then
// takes no column.
// What drawn_narrow knows of each code: 0 not yet asked, 1 narrow, -1 two
// columns, 2 the document's (a user-defined or ambiguous code, asked every
// time); by the terminal's way with ambiguous width.
signed char known_narrow[2][0x10000];

[[gnu::noinline]] bool asked_narrow(const TermScreen& screen, const ScreenCell& cell) {
    auto one_column = [&] {
        std::string text = screen_cell_utf8(cell);
        return screen.ambiguous_wide ? text.empty() || static_cast<unsigned char>(text[0]) < 0x80
                                     : !always_double_width(text);
    };
    signed char& narrow = known_narrow[screen.ambiguous_wide ? 1 : 0][cell.code];
    if (narrow == 0) narrow = is_document_dependent_code(cell.code) ? 2 : one_column() ? 1 : -1;
    return narrow == 2 ? one_column() : narrow > 0;
}

inline bool drawn_narrow(const TermScreen& screen, const ScreenCell& cell) {
    if (!is_head(cell)) return false;
    signed char narrow = known_narrow[screen.ambiguous_wide ? 1 : 0][cell.code];
    return narrow < 0 ? false : narrow == 1 ? true : asked_narrow(screen, cell);
}

// A row in which some character takes fewer terminal columns than cells;
// *may_be_narrow tells whether it holds one not known to take two columns.
// Most rows hold no double-width character at all, which a first look at
// all of the kinds together tells (full_width and full_width_tail share a bit).
bool uneven(const TermScreen& screen, const ScreenCell* cells, bool* may_be_narrow = nullptr) {
    static_assert((ScreenCell::full_width & ScreenCell::full_width_tail & 2) != 0 &&
                      ((ScreenCell::blank | ScreenCell::half_width | ScreenCell::unknown) & 2) == 0,
                  "only the kinds of double-width cells have bit 1");
    uint64_t kinds = 0;
    for (int c = 0; c < SCREEN_COLUMNS; c += 2) {
        uint64_t pair;
        std::memcpy(&pair, cells + c, sizeof pair);
        kinds |= pair;
    }
    constexpr unsigned char BIT_1_BYTES[8] = {2, 0, 0, 0, 2, 0, 0, 0};
    uint64_t bit_1;
    std::memcpy(&bit_1, BIT_1_BYTES, sizeof bit_1);
    bool heads = (kinds & bit_1) != 0;
    bool maybe = false, narrow = false;
    for (int c = 0; heads && !narrow && c + 1 < SCREEN_COLUMNS; ++c) {
        if (!is_head(cells[c])) continue;
        narrow = drawn_narrow(screen, cells[c]);
        maybe = maybe || narrow || known_narrow[screen.ambiguous_wide ? 1 : 0][cells[c].code] != -1;
    }
    if (may_be_narrow != nullptr) *may_be_narrow = maybe;
    return narrow;
}

// The terminal column where cell col of a row stands: the columns the cells
// before it take. The tail of a character drawn in one column stands where
// its head does.
int terminal_column(const TermScreen& screen, const ScreenCell* cells, int col) {
    int x = 0;
    for (int c = 0; c < col; ++c)
        if (!(c > 0 && is_tail(cells[c]) && drawn_narrow(screen, cells[c - 1]))) ++x;
    if (col > 0 && col < SCREEN_COLUMNS && is_tail(cells[col]) && drawn_narrow(screen, cells[col - 1])) --x;
    return x;
}

// Text that moved right or left within the row, as when a character is typed
// or deleted in the middle of a line, is moved by the terminal (ICH, DCH)
// instead of being written again. In an uneven row (see below) the cells
// moved or deleted are counted in the terminal columns they take, and nothing
// may be pushed out of the window: right of it the row still has columns.
// choose_shift gives the shift that leaves fewest cells to write (0: none
// leaves fewer than min_gain less), shift_row has the terminal make it and
// gives the columns past the window to erase afterwards.
int choose_shift(const TermScreen& screen, int row, const ScreenCell* cells, int width, bool uneven_row,
                 int min_gain) {
    constexpr int MAX_SHIFT = 8;  // a tab
    const ScreenCell* shown = screen.shown[row];
    int col = alike_before(shown, cells, width);
    while (col < width && same_cell(shown[col], cells[col])) ++col;
    // Nothing to move where the terminal shows only blanks from there on.
    if (col >= width || blank_from(shown, col, width)) return 0;
    bool fills = width >= screen.width && !uneven_row;
    int best = mismatches(shown, cells, col, width) - min_gain + 1;
    int best_shift = 0, outside = 0;
    const TermCaps& caps = caps_of(screen);
    bool can_insert = !caps.ich1.empty() || !caps.ich.empty();
    bool can_delete = !caps.dch1.empty() || !caps.dch.empty();
    for (int k = 1; k <= MAX_SHIFT && col + k < width; ++k)
        for (int shift : {k, -k}) {
            if (!(shift > 0 ? can_insert : can_delete)) continue;
            if (!shift_fits(shown, width, fills, !uneven_row, col, shift, &outside)) continue;
            int left = shifted_mismatches(shown, cells, width, col, shift, best);
            if (left < best) {
                best = left;
                best_shift = shift;
            }
        }
    return best_shift;
}

int shift_row(TermScreen& screen, int row, const ScreenCell* cells, int width, bool uneven_row, int shift,
              std::string& out) {
    ScreenCell* shown = screen.shown[row];
    int col = alike_before(shown, cells, width);
    while (col < width && same_cell(shown[col], cells[col])) ++col;
    bool fills = width >= screen.width && !uneven_row;
    int x = terminal_column(screen, shown, col);
    int k = shift > 0 ? shift : terminal_column(screen, shown, col - shift) - x;
    ScreenCell candidate[SCREEN_COLUMNS];
    int outside = 0;
    shifted_row(shown, width, fills, !uneven_row, col, shift, candidate, &outside);
    // Cells coming in that take fewer columns than their number (a character
    // drawn narrow) get just the columns they take, and are written at once.
    std::string& coming_in = scratch().coming_in;
    coming_in.clear();
    int end = col + shift;
    if (uneven_row && shift > 0 && !is_tail(cells[col]) && (end >= SCREEN_COLUMNS || !is_tail(cells[end])) &&
        terminal_column(screen, cells, end) - x != k) {
        k = terminal_column(screen, cells, end) - x;
        for (int c = col; c < end; ++c) {
            coming_in += screen_cell_utf8(cells[c]);
            candidate[c] = cells[c];
        }
    }
    std::copy(candidate, candidate + SCREEN_COLUMNS, shown);
    if (uneven_row)
        move_cursor(screen, row, x, out);
    else
        go_to(screen, cells, row, x, out);  // the cells before col are shown already
    if (shift > 0)
        steps(screen, KEPT_ICH, k, 0, out);
    else
        steps(screen, KEPT_DCH, k, 0, out);
    if (!coming_in.empty()) {
        out += coming_in;
        wrote_up_to(screen, x + k);
        note_cursor(screen, out);
    }
    return outside;
}

// Writes cells from up to to (whole characters) where the terminal's cursor
// stands, in terminal column x, up to the terminal's edge; gives back the
// column after them.
int write_cells(TermScreen& screen, const ScreenCell* cells, int from, int to, int x, std::string& out) {
    for (int c = from; c < to;) {
        std::string text;
        int columns = 1, cells_taken = 1;
        if (is_head(cells[c]) && c + 1 < SCREEN_COLUMNS) {
            text = screen_cell_utf8(cells[c]);
            columns = drawn_narrow(screen, cells[c]) ? 1 : 2;
            cells_taken = 2;
        } else if (is_head(cells[c]) || is_tail(cells[c])) {
            text = " ";  // half of a character at the window's edge
        } else {
            text = screen_cell_utf8(cells[c]);
        }
        if (x + columns > screen.width) break;
        out += text;
        x += columns;
        c += cells_taken;
    }
    wrote_up_to(screen, x);
    note_cursor(screen, out);
    return x;
}

// A row holding characters the terminal draws narrower than their cells (an
// uneven row): its cells do not stand in the terminal columns of the same
// number, and a change that alters the columns a cell takes moves everything
// behind it. So each run of changed cells is written, each cell right behind
// the one before; where the columns after a run moved, the rest of the row is
// written with it, and what the row held further right is erased.
void rewrite_uneven_row(TermScreen& screen, int row, const ScreenCell* cells, std::string& out) {
    ScreenCell* shown = screen.shown[row];
    bool small = screen.width < SCREEN_COLUMNS;
    if (!small) {
        constexpr int WORTH_IT = 4;  // cells saved, for the few bytes of the move
        int shift = choose_shift(screen, row, cells, SCREEN_COLUMNS, true, WORTH_IT);
        if (shift != 0) shift_row(screen, row, cells, SCREEN_COLUMNS, true, shift, out);
    }
    auto differs = [&](int c) { return c < SCREEN_COLUMNS && !same_cell(shown[c], cells[c]); };
    for (int from = 0;;) {
        int a = from;
        while (a < SCREEN_COLUMNS && !differs(a)) ++a;
        if (a == SCREEN_COLUMNS) break;
        if (small) a = 0;  // cells past a small terminal's edge were never shown
        // Writing over half of a character takes all of it away.
        if (a > 0 && (is_tail(shown[a]) || is_tail(cells[a]))) --a;
        int b = a;
        do {
            while (differs(b)) ++b;
            while (b < SCREEN_COLUMNS && (is_tail(shown[b]) || is_tail(cells[b]))) ++b;
        } while (differs(b));
        int x = terminal_column(screen, cells, a);
        if (x == a)
            go_to(screen, cells, row, a, out);  // the cells before stand in their own columns
        else
            move_cursor(screen, row, x, out);
        if (!small && b < SCREEN_COLUMNS &&
            terminal_column(screen, shown, b) == terminal_column(screen, cells, b)) {
            write_cells(screen, cells, a, b, x, out);
            std::copy(cells + a, cells + b, shown + a);
            from = b;
            continue;
        }
        int end = SCREEN_COLUMNS;
        while (end > a && cells[end - 1].kind == ScreenCell::blank) --end;
        int shown_end = SCREEN_COLUMNS;
        while (shown_end > 0 && shown[shown_end - 1].kind == ScreenCell::blank) --shown_end;
        int erase_to = std::min(terminal_column(screen, shown, shown_end), screen.width);
        x = write_cells(screen, cells, a, end, x, out);
        if (x < erase_to && !caps_of(screen).el.empty()) {
            out += caps_of(screen).el;
        } else if (x < erase_to) {
            out.append(static_cast<size_t>(erase_to - x), ' ');
            wrote_up_to(screen, erase_to);
        }
        break;
    }
    std::copy(cells, cells + SCREEN_COLUMNS, shown);
}

// Whether more than three bits of a mask are set.
bool more_than_three(uint64_t bits) {
    for (int k = 0; k < 3; ++k) bits &= bits - 1;
    return bits != 0;
}

// Writes the cells of an even row that differ from what the terminal shows;
// true when that erased the line to its end.
bool write_changed_cells(TermScreen& screen, int row, const ScreenCell* cells, int width, std::string& out) {
    ScreenCell* shown = screen.shown[row];
    uint64_t dirty = differing_cells(shown, cells, width);
    if (dirty == 0) return false;
    bool wide = false;  // a double-width character changed
    for (uint64_t bits = dirty; bits != 0 && !wide; bits &= bits - 1) {
        int c = __builtin_ctzll(bits);
        wide = shown[c].kind >= ScreenCell::full_width || cells[c].kind >= ScreenCell::full_width;
    }
    // Writing over half of a double-width character takes all of it away, so
    // both halves of one that changed, old or new, are written again.
    for (uint64_t spreading = wide ? dirty : 0; spreading != 0;) {
        uint64_t added = 0;
        for (uint64_t bits = spreading; bits != 0; bits &= bits - 1) {
            int c = __builtin_ctzll(bits);
            if (c > 0 && (is_tail(shown[c]) || is_tail(cells[c]))) added |= uint64_t{1} << (c - 1);
            if (c + 1 < width && (is_head(shown[c]) || is_head(cells[c]))) added |= uint64_t{1} << (c + 1);
        }
        spreading = added & ~dirty;
        dirty |= added;
    }
    // The cells are blank from blank_from on.
    int blank_from = width;
    while (blank_from > 0 && cells[blank_from - 1].kind == ScreenCell::blank) --blank_from;
    const std::string& el = caps_of(screen).el;
    for (uint64_t left = dirty; left != 0;) {
        int c = __builtin_ctzll(left);
        const ScreenCell& cell = cells[c];
        // Erasing to the end of the line costs less than blanks written one
        // by one; nothing is ever drawn right of the window.
        if (more_than_three(left) && c >= blank_from && !el.empty()) {
            go_to(screen, cells, row, c, out);
            out += el;
            for (int k = c; k < width; ++k) shown[k] = cells[k];
            note_cursor(screen, out);
            return true;
        }
        go_to(screen, cells, row, c, out);
        int taken = 1;
        if (is_tail(cell)) {  // its head lies left of the window's edge
            out += ' ';
            shown[c] = {ScreenCell::blank, 0x20};
        } else if (is_head(cell) && c + 1 < width) {
            out += screen_cell_utf8(cell);
            shown[c] = cell;
            shown[c + 1] = cells[c + 1];
            taken = 2;
        } else if (is_head(cell)) {  // half of it in the window
            out += ' ';
            shown[c] = {ScreenCell::blank, 0x20};
        } else if (is_simple(cell)) {
            out += cell.kind == ScreenCell::blank ? ' ' : static_cast<char>(cell.code);
            shown[c] = cell;
        } else {
            out += screen_cell_utf8(cell);
            shown[c] = cell;
        }
        wrote_up_to(screen, c + taken);
        // The tail of a character written whole is passed over with it.
        left &= taken == 2 ? ~(uint64_t{3} << c) : ~(uint64_t{1} << c);
        if (!is_tail(cell)) note_cursor(screen, out);
    }
    return false;
}

// Erases the terminal columns from the window's edge on that a shift pushed
// text into.
void erase_outside(TermScreen& screen, int row, const ScreenCell* cells, int width, int columns,
                   std::string& out) {
    if (columns == 0) return;
    go_to(screen, cells, row, width, out);
    const std::string& el = caps_of(screen).el;
    if (columns < 3 || el.empty()) {
        out.append(static_cast<size_t>(columns), ' ');
        wrote_up_to(screen, width + columns);
    } else {
        out += el;
    }
    note_cursor(screen, out);
}

// Has the terminal move the characters of an even row as the display moved
// its cells: characters inserted or deleted where the cells moved. False
// where one of the moves cannot be made so (the screen is then half moved);
// outside as shift_row gives it, for all of them.
bool make_moves(TermScreen& screen, int row, const ScreenCell* cells, int width, const RowMoves& moves,
                int& outside, std::string& out) {
    const TermCaps& caps = caps_of(screen);
    bool fills = width >= screen.width;
    outside = 0;
    for (int i = 0; i < moves.count; ++i) {
        int shift = moves.moves[i].shift;
        int col = shift > 0 ? moves.moves[i].column : moves.moves[i].column + shift;
        int k = std::abs(shift);
        if (shift == 0 || col < 0 || col + k > width) return false;
        if (shift > 0 ? caps.ich1.empty() && caps.ich.empty() : caps.dch1.empty() && caps.dch.empty())
            return false;
        // What was pushed past the window's edge would come back with a deletion.
        if (shift < 0 && outside > 0) return false;
        ScreenCell* shown = screen.shown[row];
        int pushed = 0;
        if (!shift_fits(shown, width, fills, true, col, shift, &pushed)) {
            // What stood behind the cells that moved right was moved over or
            // taken elsewhere: where it cannot be pushed along (a character
            // half out of the window) it is erased first.
            int end = moves.moves[i].end_column;
            if (shift < 0 || end >= width || is_tail(shown[end]) || caps.el.empty()) return false;
            move_cursor(screen, row, end, out);
            out += caps.el;
            for (int c = end; c < width; ++c) shown[c] = {ScreenCell::blank, 0x20};
            if (!shift_fits(shown, width, fills, true, col, shift, &pushed)) return false;
        }
        bool same_before = true;
        for (int c = alike_before(shown, cells, col); c < col && same_before; ++c)
            same_before = same_cell(shown[c], cells[c]);
        if (same_before)
            go_to(screen, cells, row, col, out);
        else
            move_cursor(screen, row, col, out);
        if (shift > 0)
            steps(screen, KEPT_ICH, k, 0, out);
        else
            steps(screen, KEPT_DCH, k, 0, out);
        shift_cells(shown, width, col, shift);
        outside = std::min(outside + pushed, screen.width - width);
    }
    return moves.count > 0;
}

// Brings an even row of the terminal to cells: moved by the terminal where
// that, with what is left to write, takes fewer bytes than writing alone.
// The moves are the display's where it gave them, else guessed.
void write_even_row(TermScreen& screen, int row, const ScreenCell* cells, int width, const RowMoves* moves,
                    std::string& out) {
    // What writing a row changes of the terminal's picture, kept to try
    // another way from the same start: the row and the cursor.
    struct RowState {
        ScreenCell shown[SCREEN_COLUMNS];
        int at_row, at_col;
        long goal_at;
    };
    auto save = [&](RowState& state) {
        std::copy(screen.shown[row], screen.shown[row] + SCREEN_COLUMNS, state.shown);
        state.at_row = screen.at_row;
        state.at_col = screen.at_col;
        state.goal_at = screen.goal_at;
    };
    auto restore = [&](const RowState& state) {
        std::copy(state.shown, state.shown + SCREEN_COLUMNS, screen.shown[row]);
        screen.at_row = state.at_row;
        screen.at_col = state.at_col;
        screen.goal_at = state.goal_at;
    };
    RowState before;
    save(before);
    // The shift is written straight into out, from start on.
    size_t start = out.size();
    int outside = 0;
    if (moves == nullptr || moves->lost || !make_moves(screen, row, cells, width, *moves, outside, out)) {
        restore(before);
        out.resize(start);
        int shift = choose_shift(screen, row, cells, width, false, 1);
        if (shift == 0) {
            write_changed_cells(screen, row, cells, width, out);
            return;
        }
        outside = shift_row(screen, row, cells, width, false, shift, out);
    }
    if (write_changed_cells(screen, row, cells, width, out)) outside = 0;
    erase_outside(screen, row, cells, width, outside, out);
    size_t by_shift = out.size() - start;
    // Writing alone takes at least a byte for each character that changed:
    // where the shift costs no more, writing need not be tried.
    size_t at_least = 0;
    for (int c = alike_before(before.shown, cells, width); c < width && at_least < by_shift; ++c)
        at_least += !same_cell(before.shown[c], cells[c]) && cells[c].kind != ScreenCell::blank ? 1 : 0;
    if (by_shift > at_least) {
        RowState shifted;
        save(shifted);
        restore(before);
        std::string& by_writing = scratch().by_writing;
        by_writing.clear();
        write_changed_cells(screen, row, cells, width, by_writing);
        if (by_writing.size() <= by_shift) {
            out.resize(start);
            if (before.goal_at < 0 && screen.goal_at >= 0) screen.goal_at += static_cast<long>(start);
            out += by_writing;
        } else {
            restore(shifted);
        }
    }
}

void update_row(TermScreen& screen, int row, const ScreenCell* cells, int width, const RowMoves* moves,
                std::string& out) {
    bool may_be_narrow = false;
    if (uneven(screen, cells, &may_be_narrow) ||
        (screen.may_be_narrow[row] && uneven(screen, screen.shown[row])))
        rewrite_uneven_row(screen, row, cells, out);
    else
        write_even_row(screen, row, cells, width, moves, out);
    // Past the edge of a narrower terminal the row keeps what it showed.
    screen.may_be_narrow[row] = may_be_narrow || (width < SCREEN_COLUMNS && screen.may_be_narrow[row]);
    screen.shows_given[row] = 0;
}

void blank_row(ScreenCell* row) {
    for (int c = 0; c < SCREEN_COLUMNS; ++c) row[c] = {ScreenCell::blank, 0x20};
}

// Which rows of cells match rows of shown one up, the same or one down (and
// a blank row), worked out once for all the moves that choose_scroll weighs.
// A row that did not change is the same as shown where it was when last
// compared; only rows that do not match where they stand can gain by a move,
// so where fewer than two of them match a row next to them no move gains and
// the rest is not worked out (none: true).
struct RowMatches {
    bool moved[3][SCREEN_ROWS];  // [shift + 1][r]: cells[r] is shown[r + shift]
    bool blank[SCREEN_ROWS];     // cells[r] is blank
    bool none;
};

RowMatches match_rows(TermScreen& screen, const ScreenCells& cells, unsigned changed_rows) {
    static const struct BlankLine {
        ScreenCell cells[SCREEN_COLUMNS];
        BlankLine() { blank_row(cells); }
    } blank_line;
    RowMatches m = {};
    int rows = screen.region_rows;
    auto match_around = [&](int r) {
        m.blank[r] = same_row(blank_line.cells, cells[r]);
        m.moved[0][r] = r > 0 && same_row(screen.shown[r - 1], cells[r]);
        m.moved[2][r] = r + 1 < rows && same_row(screen.shown[r + 1], cells[r]);
    };
    int up = 0, down = 0;  // rows that may gain
    for (int r = 0; r < rows; ++r) {
        int8_t& same = screen.shows_given[r];
        if ((changed_rows & (1u << r)) != 0)
            m.moved[1][r] = same_row(screen.shown[r], cells[r]);
        else if (same != 0)
            m.moved[1][r] = same > 0;
        else
            m.moved[1][r] = (same = same_row(screen.shown[r], cells[r]) ? 1 : -1) > 0;
        if (m.moved[1][r]) continue;
        match_around(r);
        up += m.moved[2][r] || m.blank[r] ? 1 : 0;
        down += m.moved[0][r] || m.blank[r] ? 1 : 0;
    }
    m.none = up < 2 && down < 2;
    for (int r = 0; r < rows && !m.none; ++r)
        if (m.moved[1][r]) match_around(r);
    return m;
}

// When text rows moved by one, as after the editor scrolled its text or
// opened or closed a line, the terminal moves them. The scrolling region, set
// once to the text rows, moves up on a line feed on its last line and down on
// a reverse index on its first; rows below a line that opened or closed move
// with insert or delete line. So a line moved costs a few bytes. choose_scroll
// finds the move (shift 0: none), scroll makes it.
struct RowsMove {
    int first, shift;
};

// Whether the terminal has a sequence that makes the move; move_sequence
// writes it.
bool can_move_rows(const TermCaps& caps, RowsMove move) {
    if (move.first == 0) return !(move.shift == 1 ? caps.ind : caps.ri).empty();
    return steps_way(caps, move.shift == 1 ? KEPT_DL : KEPT_IL, 1, 0) != Steps::none;
}

void move_sequence(TermScreen& screen, RowsMove move, std::string& out) {
    const TermCaps& caps = caps_of(screen);
    if (move.first == 0)
        out += move.shift == 1 ? caps.ind : caps.ri;
    else
        steps(screen, move.shift == 1 ? KEPT_DL : KEPT_IL, 1, 0, out);
}

RowsMove choose_scroll(TermScreen& screen, const ScreenCells& cells, unsigned changed_rows) {
    int rows = screen.region_rows;
    if (rows < 3) return {0, 0};
    RowMatches m = match_rows(screen, cells, changed_rows);
    if (m.none) return {0, 0};
    // from_on[shift + 1][first]: the rows from first on whose cells are
    // shown shift rows further on (1: below, -1: above, 0: in the same row).
    int from_on[3][SCREEN_ROWS + 1] = {};
    for (int r = rows - 1; r >= 0; --r)
        for (int k = 0; k < 3; ++k) from_on[k][r] = from_on[k][r + 1] + (m.moved[k][r] ? 1 : 0);
    int best_first = 0, best_shift = 0, best_gain = 2;
    for (int first = 0; first + 2 < rows; ++first) {
        int still = from_on[1][first];
        for (int shift : {1, -1}) {
            if (!can_move_rows(caps_of(screen), {first, shift})) continue;
            // A row moved up leaves the last one blank, one moved down the first.
            int matching = shift == 1 ? from_on[2][first] + (m.blank[rows - 1] ? 1 : 0)
                                      : (m.blank[first] ? 1 : 0) + from_on[0][first + 1];
            int gain = matching - still;
            if (gain >= best_gain) {  // on a tie, the move of fewer rows
                best_gain = gain;
                best_first = first;
                best_shift = shift;
            }
        }
    }
    return {best_first, best_shift};
}

void scroll(TermScreen& screen, RowsMove move, std::string& out) {
    int rows = screen.region_rows, best_first = move.first, best_shift = move.shift;
    if (best_shift == 0) return;
    if (best_first == 0) {
        int edge = best_shift == 1 ? rows - 1 : 0;
        if (screen.at_row != edge || screen.at_col < 0) move_cursor(screen, edge, 0, out);
        move_sequence(screen, move, out);
    } else {
        if (screen.at_row != best_first || screen.at_col < 0) move_cursor(screen, best_first, 0, out);
        move_sequence(screen, move, out);
        screen.at_col = 0;  // insert and delete line go to the first column
        note_cursor(screen, out);
    }
    if (best_shift == 1) {
        for (int r = best_first; r + 1 < rows; ++r) {
            std::copy(screen.shown[r + 1], screen.shown[r + 1] + SCREEN_COLUMNS, screen.shown[r]);
            screen.may_be_narrow[r] = screen.may_be_narrow[r + 1];
            screen.shows_given[r] = 0;
        }
        blank_row(screen.shown[rows - 1]);
        screen.may_be_narrow[rows - 1] = false;
        screen.shows_given[rows - 1] = 0;
    } else {
        for (int r = rows - 1; r > best_first; --r) {
            std::copy(screen.shown[r - 1], screen.shown[r - 1] + SCREEN_COLUMNS, screen.shown[r]);
            screen.may_be_narrow[r] = screen.may_be_narrow[r - 1];
            screen.shows_given[r] = 0;
        }
        blank_row(screen.shown[best_first]);
        screen.may_be_narrow[best_first] = false;
        screen.shows_given[best_first] = 0;
    }
}

// Readies the kept sequences for caps: made again only where the
// capabilities they come from differ from those they were made from (a
// reset keeps them), the sequences updates mostly take made at once, so
// that a key makes none: a position or a column in the window, steps across
// it, a few more.
void keep_sequences(TermScreen& screen, const TermCaps& caps) {
    KeptSequences& kept = screen.kept;
    kept.caps = &caps;
    bool same = kept.made_from[KEPT_KINDS] == caps.cup;
    for (int kind = 0; kind < KEPT_KINDS; ++kind)
        same = same && kept.made_from[kind] == counted_cap(caps, static_cast<KeptKind>(kind));
    kept.cup_varies = has_variables(caps.cup);
    kept.moves_kept = !kept.cup_varies;
    for (int kind = 0; kind < KEPT_KINDS; ++kind) {
        const std::string& counted = counted_cap(caps, static_cast<KeptKind>(kind));
        kept.count_varies[kind] = has_variables(counted);
        kept.counted[kind] = !counted.empty();
        kept.one_step[kind] = one_step_cap(caps, static_cast<KeptKind>(kind)).size();
        kept.moves_kept = kept.moves_kept && !kept.count_varies[kind];
    }
    for (KeptSequences::Move& move : kept.moves) move.key = 0;
    if (same && kept.made) return;
    kept.made = true;
    kept.made_from[KEPT_KINDS] = caps.cup;
    for (int kind = 0; kind < KEPT_KINDS; ++kind)
        kept.made_from[kind] = counted_cap(caps, static_cast<KeptKind>(kind));
    for (auto& row : kept.cup)
        for (KeptSequence& slot : row) slot.stored = 0;
    for (auto& kind : kept.with_count)
        for (KeptSequence& slot : kind) slot.stored = 0;
    constexpr int FEW = 16;
    for (int row = 0; row < SCREEN_ROWS && !caps.cup.empty(); ++row)
        for (int col = 0; col <= SCREEN_COLUMNS; ++col) filled_position(screen, row, col);
    for (int kind = 0; kind < KEPT_KINDS; ++kind) {
        bool across = kind == KEPT_HPA || kind == KEPT_CUF || kind == KEPT_CUB;
        for (int n = 0; n <= (across ? SCREEN_COLUMNS : FEW) && kept.counted[kind]; ++n)
            filled_count(screen, static_cast<KeptKind>(kind), n);
    }
}

}  // namespace

void term_screen_reset(TermScreen& screen, int width, int height) {
    for (auto& row : screen.shown)
        for (ScreenCell& cell : row) cell = {ScreenCell::blank, 0x20};
    screen.known = false;
    screen.width = width > 0 ? width : 80;
    screen.height = height > 0 ? height : 24;
    screen.at_row = screen.at_col = -1;
    screen.cursor_on = false;
    screen.region_rows = 0;
    for (bool& may_be_narrow : screen.may_be_narrow) may_be_narrow = false;
    for (int8_t& same : screen.shows_given) same = 0;
    screen.narrow_with = screen.ambiguous_wide;
    screen.kept.caps = nullptr;
}

void term_screen_update(TermScreen& screen, const ScreenCells& cells, bool cursor_visible, int cursor_row,
                        int cursor_col, std::string& out, unsigned changed_rows, const CellMoves* moves) {
    int width = std::min(screen.width, SCREEN_COLUMNS);
    int height = std::min(screen.height, SCREEN_ROWS);
    const TermCaps& caps = screen.caps != nullptr ? *screen.caps : builtin_term_caps();
    if (screen.kept.caps != &caps) keep_sequences(screen, caps);
    if (screen.narrow_with != screen.ambiguous_wide) {
        for (bool& may_be_narrow : screen.may_be_narrow) may_be_narrow = true;
        screen.narrow_with = screen.ambiguous_wide;
    }
    std::string& drawn = scratch().drawn;
    drawn.clear();
    bool known_before = screen.known;
    if (!screen.known) {
        if (!caps.clear.empty()) {
            drawn += caps.clear;
        } else {
            // Without a way to clear, every cell of the window is written.
            move_cursor(screen, 0, 0, drawn);
            drawn += caps.ed;
            if (caps.ed.empty())
                for (auto& row : screen.shown)
                    for (ScreenCell& cell : row) cell = {ScreenCell::unknown, 0xFFFF};
        }
        // The text rows scroll on their own, the status row stays.
        screen.region_rows = std::min(height, SCREEN_ROWS - 1);
        if (screen.region_rows < 3 || caps.csr.empty())
            screen.region_rows = 0;
        else
            append_with_params(drawn, caps.csr, 0, screen.region_rows - 1);
        screen.at_row = screen.at_col = 0;
        screen.known = true;
        changed_rows = ALL_SCREEN_ROWS;
    }
    bool show = cursor_visible && cursor_row >= 0 && cursor_row < height && cursor_col >= 0 &&
                cursor_col < SCREEN_COLUMNS;
    int goal_col = show ? terminal_column(screen, cells[cursor_row], cursor_col) : -1;
    screen.goal_row = show ? cursor_row : -1;
    screen.goal_col = goal_col;
    screen.goal_at = -1;
    note_cursor(screen, drawn);
    // A scroll changes every text row; a key that changes fewer moves none.
    // Rows above the lines moved are written first, from where the cursor
    // stands (mostly the row being edited).
    RowsMove move = {0, 0};
    if ((changed_rows & (changed_rows - 1)) != 0) move = choose_scroll(screen, cells, changed_rows);
    // The rows a scroll moves show other cells afterwards, changed or not
    // (a scroll of the whole text area takes row 0 along).
    if (move.shift != 0) changed_rows |= ((1u << screen.region_rows) - 1) & ~((1u << move.first) - 1);
    if (move.first == 0) scroll(screen, move, drawn);
    // The display's moves are made on the rows as they stood before; after
    // a clear or a scroll they are left to the guessing.
    if (!known_before || move.shift != 0) moves = nullptr;
    int rows_written = 0;
    for (int r = 0; r < height; ++r) {
        if (move.first > 0 && r == move.first) scroll(screen, move, drawn);
        if ((changed_rows & (1u << r)) == 0) continue;
        size_t before = drawn.size();
        const RowMoves* row_moves = moves != nullptr && (*moves)[r].count > 0 ? &(*moves)[r] : nullptr;
        update_row(screen, r, cells[r], width, row_moves, drawn);
        rows_written += drawn.size() > before ? 1 : 0;
    }
    if (move.first >= height) scroll(screen, move, drawn);
    if (show) {
        // A row without a character that may be drawn narrow has each cell
        // in its own column.
        if (screen.may_be_narrow[cursor_row])
            cursor_col = terminal_column(screen, screen.shown[cursor_row], cursor_col);
        show = cursor_col < std::max(width, 1);
    }
    // The cursor is hidden while much of the screen is drawn, so that it is
    // not seen running over it; for a row or two it is not worth the bytes.
    if (rows_written > 2 && screen.cursor_on && !caps.civis.empty()) {
        out += caps.civis;
        screen.cursor_on = false;
    }
    if (show) {
        // Where the cursor stood at its place on the way, it is saved there
        // and restored, when that is shorter than a move back.
        size_t move_back = weigh_move(screen, cursor_row, cursor_col).size;
        if (screen.goal_at >= 0 && cursor_col == goal_col && !caps.sc.empty() && !caps.rc.empty() &&
            move_back > caps.sc.size() + caps.rc.size()) {
            drawn.insert(static_cast<size_t>(screen.goal_at), caps.sc);
            drawn += caps.rc;
            screen.at_row = cursor_row;
            screen.at_col = cursor_col;
        }
    }
    out += drawn;
    if (show) {
        move_cursor(screen, cursor_row, cursor_col, out);
        if (!screen.cursor_on) out += caps.cnorm;
        screen.cursor_on = true;
    } else if (screen.cursor_on && !caps.civis.empty()) {
        out += caps.civis;
        screen.cursor_on = false;
    }
}
