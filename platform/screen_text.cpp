// Reads video memory back as characters: each cell is matched against the
// built-in 8x8 font and against the glyph shapes the display has drawn.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/code_table.h"
#include "platform/jis_codes.h"
#include "platform/platform.h"
#include "platform/private/screen_state.h"

namespace {

constexpr int ROW_HEIGHT = 16;

int glyph_rows_seen = 16;  // 14 or 16, from the shapes noted

bool pixel(int x, int y) {
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return false;
    const uint8_t* video = video_memory();
    uint8_t b = video[scan_line_offset(y) + x / 8];
    return (b & (0x80 >> (x % 8))) != 0;
}

// One byte of 8 pixels starting at x, with the cursor bar's pixel left out
// when mask_bar is set.
uint8_t pixels8(int x, int y, bool mask_bar) {
    uint8_t b = 0;
    const CursorBar& bar = cursor_bar();
    for (int dx = 0; dx < 8; ++dx) {
        int px = x + dx;
        if (mask_bar && bar.visible && px == bar.x && y >= bar.y_top && y <= bar.y_bottom) continue;
        if (pixel(px, y)) b |= static_cast<uint8_t>(0x80 >> dx);
    }
    return b;
}

int match_text_font(const uint8_t shape[8]) {
    static std::unordered_map<uint64_t, int> by_shape = [] {
        std::unordered_map<uint64_t, int> m;
        // Printable ASCII first, so that it wins over look-alike shapes.
        for (int pass = 0; pass < 2; ++pass)
            for (int ch = 0; ch < 256; ++ch) {
                bool printable = ch >= 0x20 && ch < 0x7F;
                if ((pass == 0) != printable) continue;
                uint64_t key = 0;
                std::memcpy(&key, text_font_glyph(static_cast<uint8_t>(ch)), 8);
                if (key != 0) m.emplace(key, ch);
            }
        return m;
    }();
    uint64_t key = 0;
    std::memcpy(&key, shape, 8);
    if (key == 0) return 0x20;
    auto it = by_shape.find(key);
    return it == by_shape.end() ? -1 : it->second;
}

// How closely a cell must match: as video memory holds it, with the cursor
// bar's pixels left out, or also with the cell's last pixel column left out,
// where a cursor bar stood and was erased, taking the character's own pixels
// there with it.
enum class Match { as_drawn, without_bar, without_last_column };

bool match_glyph(int row, int x, Match match, uint16_t& jis) {
    uint8_t rows[32];
    int height = glyph_rows_seen;
    int top = row * ROW_HEIGHT + ROW_HEIGHT - height;
    bool mask_bar = match != Match::as_drawn;
    for (int i = 0; i < height; ++i) {
        rows[2 * i] = pixels8(x, top + i, mask_bar);
        rows[2 * i + 1] = pixels8(x + 8, top + i, mask_bar);
    }
    jis = glyph_for_shape(rows, height);
    if (jis != 0 || match == Match::as_drawn) return jis != 0;
    if (match == Match::without_last_column) {
        jis = glyph_for_shape_except(rows, height, 15, 0, height - 1);
        return jis != 0;
    }
    // The bar may hide pixels of the glyph itself (its last column, say):
    // match on the pixels it leaves visible.
    const CursorBar& bar = cursor_bar();
    if (!bar.visible || bar.x < x || bar.x > x + 15) return false;
    jis = glyph_for_shape_except(rows, height, bar.x - x, bar.y_top - top, bar.y_bottom - top);
    return jis != 0;
}

// The one character of the text font whose shape agrees with shape outside
// the bits of mask (printable ASCII first), or -1.
int match_text_font_except(const uint8_t shape[8], const uint8_t mask[8]) {
    int found = -1;
    for (int pass = 0; pass < 2 && found < 0; ++pass)
        for (int ch = 0; ch < 256; ++ch) {
            bool printable = ch >= 0x20 && ch < 0x7F;
            if ((pass == 0) != printable) continue;
            const uint8_t* glyph = text_font_glyph(static_cast<uint8_t>(ch));
            bool same = true;
            for (int i = 0; i < 8 && same; ++i) same = ((glyph[i] ^ shape[i]) & ~mask[i]) == 0;
            if (!same) continue;
            if (found >= 0) return -1;
            found = ch;
        }
    return found;
}

bool match_half(int row, int x, Match match, int& ch) {
    int top = row * ROW_HEIGHT;
    bool mask_bar = match != Match::as_drawn;
    for (int y = top; y < top + 8; ++y)
        if (pixels8(x, y, mask_bar) != 0) return false;
    uint8_t shape[8];
    for (int i = 0; i < 8; ++i) shape[i] = pixels8(x, top + 8 + i, mask_bar);
    ch = match_text_font(shape);
    if (ch >= 0 || match == Match::as_drawn) return ch >= 0;
    uint8_t mask[8] = {};
    if (match == Match::without_last_column) {
        for (uint8_t& m : mask) m = 0x01;
    } else {
        const CursorBar& bar = cursor_bar();
        if (!bar.visible || bar.x < x || bar.x > x + 7) return false;
        for (int i = 0; i < 8; ++i)
            if (top + 8 + i >= bar.y_top && top + 8 + i <= bar.y_bottom)
                mask[i] = static_cast<uint8_t>(0x80 >> (bar.x - x));
    }
    ch = match_text_font_except(shape, mask);
    return ch >= 0;
}

// The matching of pixels against the fonts, for cells first ... end - 1.
void match_cells(int row, int first, int end, ScreenCell cells[SCREEN_COLUMNS]) {
    constexpr Match EXACT[] = {Match::as_drawn, Match::without_bar};
    for (int c = first; c < end;) {
        int x = c * 8;
        uint16_t jis = 0;
        int ch = 0;
        bool wide = false, half = false;
        for (Match m : EXACT) wide = wide || (c + 1 < end && match_glyph(row, x, m, jis));
        for (Match m : EXACT) half = half || (!wide && match_half(row, x, m, ch));
        if (!wide && !half) wide = c + 1 < end && match_glyph(row, x, Match::without_last_column, jis);
        if (!wide && !half) half = match_half(row, x, Match::without_last_column, ch);
        if (wide) {
            cells[c] = {ScreenCell::full_width, jis};
            cells[c + 1] = {ScreenCell::full_width_tail, jis};
            c += 2;
            continue;
        }
        if (half)
            cells[c] = ch == 0x20 ? ScreenCell{ScreenCell::blank, 0x20}
                                  : ScreenCell{ScreenCell::half_width, static_cast<uint16_t>(ch)};
        else
            cells[c] = {ScreenCell::unknown, 0};
        ++c;
    }
}

// The recorded character of one cell, or unknown when its pixels changed
// since or half of a full-width character is gone.
ScreenCell recorded_cell(int row, int column, bool trust_confirmed = false) {
    auto stands = [&](int c) {
        return (trust_confirmed && cell_record_confirmed(row, c)) || cell_record_stands(row, c);
    };
    const ScreenCell& cell = cell_record(row, column).cell;
    if (!stands(column)) return {ScreenCell::unknown, 0};
    if (cell.kind == ScreenCell::full_width) {
        const ScreenCell& tail = cell_record(row, column + 1).cell;
        if (column + 1 >= SCREEN_COLUMNS || tail.kind != ScreenCell::full_width_tail ||
            tail.code != cell.code || !stands(column + 1))
            return {ScreenCell::unknown, 0};
    } else if (cell.kind == ScreenCell::full_width_tail) {
        const ScreenCell& first = cell_record(row, column - 1).cell;
        if (column == 0 || first.kind != ScreenCell::full_width || first.code != cell.code ||
            !stands(column - 1))
            return {ScreenCell::unknown, 0};
    }
    return cell;
}

}  // namespace

void note_glyph_rows(int glyph_height) { glyph_rows_seen = glyph_height; }

void read_screen_row(int row, ScreenCell cells[SCREEN_COLUMNS]) {
    bool any_unknown = false;
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
        cells[c] = recorded_cell(row, c);
        any_unknown = any_unknown || cells[c].kind == ScreenCell::unknown;
        if (cells[c].kind == ScreenCell::full_width) {
            cells[c + 1] = {ScreenCell::full_width_tail, cells[c].code};
            ++c;
        }
    }
    if (!any_unknown) return;
    for (int c = 0; c < SCREEN_COLUMNS;) {
        if (cells[c].kind != ScreenCell::unknown) {
            ++c;
            continue;
        }
        int end = c;
        while (end < SCREEN_COLUMNS && cells[end].kind == ScreenCell::unknown) ++end;
        match_cells(row, c, end, cells);
        c = end;
    }
}

void read_screen_cells(int row, uint64_t mask, ScreenCell cells[SCREEN_COLUMNS]) {
    // A changed cell may make or break a full-width pair with either neighbour.
    mask |= (mask << 1) | (mask >> 1);
    static_assert(SCREEN_COLUMNS < 64);
    mask &= (uint64_t{1} << SCREEN_COLUMNS) - 1;
    // The columns of the mask from the left, found a bit at a time.
    while (mask != 0) {
        const int c = __builtin_ctzll(mask);
        mask &= mask - 1;
        cells[c] = recorded_cell(row, c, true);
        if (cells[c].kind == ScreenCell::unknown) {
            read_screen_row(row, cells);
            return;
        }
        if (cells[c].kind == ScreenCell::full_width) {
            cells[c + 1] = {ScreenCell::full_width_tail, cells[c].code};
            mask &= ~(uint64_t{2} << c);
        }
    }
}

bool cursor_cell(int& row, int& column) {
    const CursorBar& bar = cursor_bar();
    if (!bar.visible) return false;
    row = bar.y_top / ROW_HEIGHT;
    column = (bar.x + 1) / 8;
    return row < SCREEN_ROWS && column < SCREEN_COLUMNS;
}

namespace {

// Code point of a UTF-8 character (one character, well formed).
uint32_t first_code_point(const std::string& s) {
    if (s.empty()) return 0;
    unsigned char lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) return lead;
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length && i < s.size(); ++i) code = (code << 6) | (s[i] & 0x3F);
    return code;
}

}  // namespace

// The C library's wcwidth, which the columns of the code table follow, gives
// 1 for East Asian ambiguous characters.
bool always_double_width(const std::string& utf8) { return code_columns(first_code_point(utf8)) == 2; }

namespace {

std::string utf8_of(uint32_t code) {
    uint8_t bytes[4];
    uint32_t n = encode_utf8(code, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The character of a code as the display hands it over: a JIS code, or from
// lead byte 0xF0 on the Shift-JIS code itself. The document's own tables
// first, with the character the document writes for an ambiguous code (in a
// Shift-JIS document Windows' form, ～ for 〜); then the characters JIS X 0213
// puts in the places they leave empty.
std::string convert_code(uint16_t code) {
    unsigned high = code >> 8, low = code & 0xFF;
    uint32_t unicode = 0;
    if (high >= 0x21 && high <= 0x7E && low >= 0x21 && low <= 0x7E) {
        unicode = CODE_TABLE_UNICODE[(high - 0x21) * 94 + (low - 0x21)];
        int k = ambiguous_code_index(jis_to_sjis(code));
        if (k >= 0) unicode = ambiguous_character(k);
    } else if (high >= CODE_TABLE_IBM_FIRST_LEAD && high < CODE_TABLE_IBM_FIRST_LEAD + CODE_TABLE_IBM_LEADS &&
               trail_index(static_cast<uint8_t>(low)) >= 0) {
        unicode = CODE_TABLE_IBM[(high - CODE_TABLE_IBM_FIRST_LEAD) * TRAILS_PER_LEAD +
                                 trail_index(static_cast<uint8_t>(low))];
    }
    if (unicode != 0) return utf8_of(unicode);
    if (user_area_index(code) >= 0) {
        // A character the document holds without a code: as itself where
        // the terminal gives it columns; never a control or an invisible one.
        unicode = user_area_character(code);
        return unicode != 0 && code_columns(unicode) > 0 ? utf8_of(unicode) : "?";
    }
    const ShownCode* end = CODE_TABLE_SHOWN + CODE_TABLE_SHOWN_COUNT;
    const ShownCode* shown = std::lower_bound(CODE_TABLE_SHOWN, end, code,
                                              [](const ShownCode& s, uint16_t c) { return s.code < c; });
    if (shown == end || shown->code != code) return "?";
    std::string text = utf8_of(shown->unicode) + (shown->mark != 0 ? utf8_of(shown->mark) : "");
    // Only what takes two columns in any terminal keeps the screen aligned.
    return always_double_width(text) ? text : "?";
}

// Converted once per code: a full screen of them is written often. What a
// user-defined or ambiguous code stands for is the document's and is looked
// up every time.
std::string jis_to_utf8(uint16_t jis) {
    if (is_document_dependent_code(jis)) return convert_code(jis);
    static std::unordered_map<uint16_t, std::string> known;
    auto it = known.find(jis);
    if (it == known.end()) it = known.emplace(jis, convert_code(jis)).first;
    return it->second;
}

std::string half_width_utf8(uint16_t ch) {
    if (ch == 0x11) return "\xE2\x97\x82";  // the end-of-paragraph mark
    if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
    if (ch >= 0xA1 && ch <= 0xDF) {
        unsigned u = 0xFF61 + (ch - 0xA1);
        char s[4] = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F)), 0};
        return s;
    }
    return "?";
}

}  // namespace

bool is_document_dependent_code(uint16_t code) {
    unsigned high = code >> 8, low = code & 0xFF;
    bool jis = high >= 0x21 && high <= 0x7E && low >= 0x21 && low <= 0x7E;
    return user_area_index(code) >= 0 || (jis && ambiguous_code_index(jis_to_sjis(code)) >= 0);
}

std::string screen_cell_utf8(const ScreenCell& cell) {
    switch (cell.kind) {
        case ScreenCell::blank:
            return " ";
        case ScreenCell::half_width:
            return half_width_utf8(cell.code);
        case ScreenCell::full_width:
            return jis_to_utf8(cell.code);
        case ScreenCell::full_width_tail:
            return "";
        case ScreenCell::unknown:
            break;
    }
    return "?";
}

std::string screen_row_utf8(int row) {
    ScreenCell cells[SCREEN_COLUMNS];
    read_screen_row(row, cells);
    std::string line;
    for (const ScreenCell& cell : cells) line += screen_cell_utf8(cell);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string status_row_utf8() {
    std::string line = screen_row_utf8(SCREEN_ROWS - 1);
    size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}
