// Writes the editor's window to a terminal: one terminal column per 8-pixel
// cell, row r on terminal line r + 1, and only the cells that changed.
#include "platform/term/term_screen.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <unordered_map>

namespace {

bool same_cell(const ScreenCell& a, const ScreenCell& b) { return a.kind == b.kind && a.code == b.code; }

bool is_head(const ScreenCell& cell) { return cell.kind == ScreenCell::full_width; }
bool is_tail(const ScreenCell& cell) { return cell.kind == ScreenCell::full_width_tail; }

void move_cursor(TermScreen& screen, int row, int col, std::string& out) {
    if (screen.at_row == row && screen.at_col == col) return;
    out += "\x1b[" + std::to_string(row + 1);
    if (col > 0) out += ";" + std::to_string(col + 1);
    out += 'H';
    screen.at_row = row;
    screen.at_col = col;
}

// A cell whose text is one plain byte, cheaper to write again than to move past.
bool is_simple(const ScreenCell& cell) {
    return cell.kind == ScreenCell::blank ||
           (cell.kind == ScreenCell::half_width && cell.code >= 0x20 && cell.code < 0x7F);
}

// Brings the terminal's cursor to (row, col) in front of dirty cells.
void go_to(TermScreen& screen, const ScreenCell* row_cells, int row, int col, std::string& out) {
    if (screen.at_row == row && screen.at_col >= 0 && screen.at_col < col && col - screen.at_col <= 4) {
        bool simple = true;
        for (int c = screen.at_col; c < col; ++c) simple = simple && is_simple(row_cells[c]);
        if (simple) {
            for (int c = screen.at_col; c < col; ++c) out += screen_cell_utf8(row_cells[c]);
            screen.at_col = col;
            return;
        }
    }
    move_cursor(screen, row, col, out);
}

// The row as the terminal shows it after inserting (shift > 0) or deleting
// (shift < 0) |shift| blank cells at col; false when that would split a
// double-width character.
bool shifted_row(const ScreenCell* shown, int width, bool window_fills_line, int col, int shift,
                 ScreenCell* result) {
    if (is_tail(shown[col])) return false;
    // Cells pushed out of the window stay visible where the terminal is wider.
    for (int c = width - shift; shift > 0 && !window_fills_line && c < width; ++c)
        if (shown[c].kind != ScreenCell::blank) return false;
    if (shift < 0 && col - shift < width && is_tail(shown[col - shift])) return false;
    std::copy(shown, shown + SCREEN_COLUMNS, result);
    for (int c = col; c < width; ++c) {
        int from = c - shift;
        result[c] = from >= col && from < width ? shown[from] : ScreenCell{ScreenCell::blank, 0x20};
    }
    // A double-width character pushed half out of the window is written again.
    if (is_head(result[width - 1])) result[width - 1] = {ScreenCell::unknown, 0xFFFF};
    return true;
}

int mismatches(const ScreenCell* a, const ScreenCell* b, int from, int width) {
    int n = 0;
    for (int c = from; c < width; ++c) n += same_cell(a[c], b[c]) ? 0 : 1;
    return n;
}

// Text that moved right or left within the row, as when a character is typed
// or deleted in the middle of a line, is moved by the terminal (ICH, DCH)
// instead of being written again.
void shift_if_moved(TermScreen& screen, int row, const ScreenCell* cells, int width, std::string& out) {
    constexpr int MAX_SHIFT = 8;  // a tab
    constexpr int WORTH_IT = 4;   // cells saved, for the few bytes of the move
    ScreenCell* shown = screen.shown[row];
    int col = 0;
    while (col < width && same_cell(shown[col], cells[col])) ++col;
    if (col >= width) return;
    bool fills = width >= screen.width;
    int best = mismatches(shown, cells, col, width) - WORTH_IT;
    int best_shift = 0;
    ScreenCell candidate[SCREEN_COLUMNS];
    for (int k = 1; k <= MAX_SHIFT && col + k < width; ++k)
        for (int shift : {k, -k}) {
            if (!shifted_row(shown, width, fills, col, shift, candidate)) continue;
            int left = mismatches(candidate, cells, col, width);
            if (left < best) {
                best = left;
                best_shift = shift;
            }
        }
    if (best_shift == 0) return;
    shifted_row(shown, width, fills, col, best_shift, candidate);
    std::copy(candidate, candidate + SCREEN_COLUMNS, shown);
    move_cursor(screen, row, col, out);
    int k = best_shift > 0 ? best_shift : -best_shift;
    out += "\x1b[";
    if (k > 1) out += std::to_string(k);
    out += best_shift > 0 ? '@' : 'P';
}

void update_row(TermScreen& screen, int row, const ScreenCell* cells, int width, std::string& out) {
    ScreenCell* shown = screen.shown[row];
    shift_if_moved(screen, row, cells, width, out);
    bool dirty[SCREEN_COLUMNS] = {};
    for (int c = 0; c < width; ++c) dirty[c] = !same_cell(shown[c], cells[c]);
    // Writing over half of a double-width character takes all of it away, so
    // both halves of one that changed, old or new, are written again.
    for (bool spread = true; spread;) {
        spread = false;
        for (int c = 0; c < width; ++c) {
            if (!dirty[c]) continue;
            bool left = c > 0 && (is_tail(shown[c]) || is_tail(cells[c]));
            bool right = c + 1 < width && (is_head(shown[c]) || is_head(cells[c]));
            if (left && !dirty[c - 1]) dirty[c - 1] = spread = true;
            if (right && !dirty[c + 1]) dirty[c + 1] = spread = true;
        }
    }
    for (int c = 0; c < width;) {
        if (!dirty[c]) {
            ++c;
            continue;
        }
        const ScreenCell& cell = cells[c];
        if (is_tail(cell)) {  // its head lies left of the window's edge
            go_to(screen, cells, row, c, out);
            out += ' ';
            shown[c] = {ScreenCell::blank, 0x20};
            screen.at_col = c + 1;
            ++c;
            continue;
        }
        if (is_head(cell) && c + 1 < width) {
            std::string text = screen_cell_utf8(cell);
            go_to(screen, cells, row, c, out);
            out += text;
            // Where the terminal draws an ambiguous-width character in one
            // column, a blank fills the cell's second.
            if (!screen.ambiguous_wide && !always_double_width(text)) out += ' ';
            screen.at_col = c + 2;
            shown[c] = cell;
            shown[c + 1] = cells[c + 1];
            c += 2;
        } else {
            go_to(screen, cells, row, c, out);
            out += is_head(cell) ? std::string(" ") : screen_cell_utf8(cell);
            shown[c] = is_head(cell) ? ScreenCell{ScreenCell::blank, 0x20} : cell;
            screen.at_col = c + 1;
            ++c;
        }
        // With autowrap off the cursor stays in the last column of the terminal.
        if (screen.at_col >= screen.width) screen.at_col = -1;
    }
}

bool same_row(const ScreenCell* a, const ScreenCell* b) {
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
        if (!same_cell(a[c], b[c])) return false;
    return true;
}

void blank_row(ScreenCell* row) {
    for (int c = 0; c < SCREEN_COLUMNS; ++c) row[c] = {ScreenCell::blank, 0x20};
}

// Rows of shown that match cells when shown is moved by shift rows (1: up).
int rows_matching(const TermScreen& screen, const ScreenCells& cells, int height, int shift) {
    static ScreenCell blank_line[SCREEN_COLUMNS];
    blank_row(blank_line);
    int matching = 0;
    for (int r = 0; r < height; ++r) {
        int from = r + shift;
        const ScreenCell* was = from >= 0 && from < height ? screen.shown[from] : blank_line;
        if (same_row(was, cells[r])) ++matching;
    }
    return matching;
}

// When most rows moved by one, as after the editor scrolled its text, the
// terminal moves them in a scrolling region instead of having them rewritten.
void scroll_if_moved(TermScreen& screen, const ScreenCells& cells, int height, std::string& out) {
    if (height < 3) return;
    int still = rows_matching(screen, cells, height, 0);
    int shift = 0;
    if (rows_matching(screen, cells, height, 1) >= still + 2)
        shift = 1;
    else if (rows_matching(screen, cells, height, -1) >= still + 2)
        shift = -1;
    if (shift == 0) return;
    out += "\x1b[1;" + std::to_string(height) + "r";
    // A line feed on the region's last line moves it up; a reverse index on
    // its first line moves it down.
    out += shift == 1 ? "\x1b[" + std::to_string(height) + "H\n" : std::string("\x1b[H\x1bM");
    out += "\x1b[r";
    screen.at_row = screen.at_col = -1;
    if (shift == 1) {
        for (int r = 0; r + 1 < height; ++r)
            std::copy(screen.shown[r + 1], screen.shown[r + 1] + SCREEN_COLUMNS, screen.shown[r]);
        blank_row(screen.shown[height - 1]);
    } else {
        for (int r = height - 1; r > 0; --r)
            std::copy(screen.shown[r - 1], screen.shown[r - 1] + SCREEN_COLUMNS, screen.shown[r]);
        blank_row(screen.shown[0]);
    }
}

// Code point of a UTF-8 character (one character, well formed).
wchar_t first_code_point(const std::string& s) {
    if (s.empty()) return 0;
    unsigned char lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) return lead;
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    wchar_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length && i < s.size(); ++i) code = (code << 6) | (s[i] & 0x3F);
    return code;
}

}  // namespace

bool always_double_width(const std::string& utf8) {
    static std::unordered_map<wchar_t, bool> known;
    wchar_t code = first_code_point(utf8);
    auto it = known.find(code);
    if (it != known.end()) return it->second;
    // glibc's wcwidth gives 1 for East Asian ambiguous characters; it needs a
    // UTF-8 locale, taken for this thread only so the process keeps its own.
    static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    bool wide = false;
    if (utf8_locale != static_cast<locale_t>(0)) {
        locale_t previous = uselocale(utf8_locale);
        wide = wcwidth(code) == 2;
        uselocale(previous);
    }
    known.emplace(code, wide);
    return wide;
}

void term_screen_reset(TermScreen& screen, int width, int height) {
    for (auto& row : screen.shown)
        for (ScreenCell& cell : row) cell = {ScreenCell::blank, 0x20};
    screen.known = false;
    screen.width = width > 0 ? width : 80;
    screen.height = height > 0 ? height : 24;
    screen.at_row = screen.at_col = -1;
    screen.cursor_on = false;
}

void term_screen_update(TermScreen& screen, const ScreenCells& cells, bool cursor_visible, int cursor_row,
                        int cursor_col, std::string& out) {
    int width = std::min(screen.width, SCREEN_COLUMNS);
    int height = std::min(screen.height, SCREEN_ROWS);
    std::string drawn;
    if (!screen.known) {
        drawn += "\x1b[H\x1b[2J";
        screen.at_row = screen.at_col = 0;
        screen.known = true;
    }
    scroll_if_moved(screen, cells, height, drawn);
    for (int r = 0; r < height; ++r) update_row(screen, r, cells[r], width, drawn);
    bool show = cursor_visible && cursor_row >= 0 && cursor_row < height && cursor_col >= 0 &&
                cursor_col < std::max(width, 1);
    if (!drawn.empty() && screen.cursor_on) {
        out += "\x1b[?25l";
        screen.cursor_on = false;
    }
    out += drawn;
    if (show) {
        move_cursor(screen, cursor_row, cursor_col, out);
        if (!screen.cursor_on) out += "\x1b[?25h";
        screen.cursor_on = true;
    } else if (screen.cursor_on) {
        out += "\x1b[?25l";
        screen.cursor_on = false;
    }
}
