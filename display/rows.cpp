// Row drawing, redraws, the one-row scroll in video memory and the cursor bar.
// Everything is drawn straight into video memory; partial redraws rely on
// what the screen already shows.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "display/config.h"
#include "display/display.h"
#include "display/private/display_state.h"
#include "platform/jis_codes.h"
#include "platform/platform.h"
#include "text/text.h"

// The two drawing primitives of the rows and the bar, at the end of the file.
static void draw_cursor_bar(int16_t x, int16_t y, int16_t on);
static void draw_ascii_char(uint8_t ch, int16_t x, int16_t y);

const ScreenGeometry screen = {text_window, GLYPH_HEIGHT == 14 ? 3 : 0, 479, GLYPH_HEIGHT};
int16_t cursor_counter = 1;
bool cursor_shown_once = false;

namespace {

constexpr bool FOURTEEN_DOT = GLYPH_HEIGHT == 14;
constexpr uint8_t END_OF_PARAGRAPH_MARK = 0x11;

// "★作成限界です★(Press a key)"
constexpr char LIMIT_MESSAGE[] =
    "\x81\x9a\x8d\xec\x90\xac\x8c\xc0\x8a\x45\x82\xc5\x82\xb7\x81\x9a(Press a key)";

// The scroll band: ten rows of whole scan lines from the first line of row 0.
constexpr int SCROLL_BAND_START = FOURTEEN_DOT ? VIDEO_LINE_BYTES : 0;  // bank offset
constexpr int SCROLL_BAND_BYTES = 80 * VIDEO_LINE_BYTES;                // per bank
constexpr int SCROLL_SHIFT = (16 / 2) * VIDEO_LINE_BYTES;               // one row, per bank
static_assert(VIDEO_BANK_OFFSET + SCROLL_BAND_START + SCROLL_SHIFT + SCROLL_BAND_BYTES <= VIDEO_MEMORY_SIZE);

int16_t row_top(int16_t row) { return static_cast<int16_t>(row * screen.row_height + screen.top_margin); }

// The 14-dot builds blank one scan line above the row top, so that the band
// starts where their glyphs start.
void blank_band(int16_t row, int16_t left_x) {
    int16_t y_top = row_top(row);
    int16_t y1 = FOURTEEN_DOT ? static_cast<int16_t>(y_top - 1) : y_top;
    int16_t y2 = static_cast<int16_t>(y1 + screen.row_height - 1);
    set_colour(0);
    fill_rectangle(left_x, y1, screen.right_edge - 1, y2);
    set_colour(1);
}

// One character of a row as draw_row_from walks it: its bytes (a lead byte
// and its trail as one code), where it stands and how wide it is.
struct RowChar {
    uint16_t code;  // the byte, or lead * 256 + trail
    int16_t x;      // from left_margin
    int16_t width;
};

// What a text row shows, as the display last drew it: the bytes of its run
// as walk_run takes them (through the CR, without a lead byte cut off from
// its trail byte), and from which pixel on (counted from left_margin) the
// row's pixels are known to be just those characters drawn on a blank band.
// A row drawn again whose characters only moved has them moved by the screen
// instead of drawn again. Void after the screen was cleared, and for a run
// that does not fit the band.
constexpr int ROW_RECORD_CHARS = 64;
constexpr int ROW_RECORD_BYTES = 2 * ROW_RECORD_CHARS;
struct RowRecord {
    bool valid;
    uint32_t clears;  // screen_clear_count() when it was made
    int16_t known_from;
    int16_t length;  // bytes
    bool plain;      // the bytes are a plain run (RunShape)
    int16_t chars;   // of a plain run, as RunShape has them
    uint64_t starts;
    uint8_t bytes[ROW_RECORD_BYTES];
};
RowRecord row_records[text_window.text_rows] = {};

// Walks a run as the rows draw it: visit(code, x, width) for each character
// (x counted from left_margin), up to the end of the run, a CR (the mark,
// which ends the row) or a lead byte cut off from its trail byte; a visit
// that returns false ends the walk, and walk_run then returns false.
template <typename Visit>
bool walk_run(const uint8_t* data, int16_t count, Visit visit) {
    int16_t x = 0;
    while (count > 0) {
        uint8_t b = *data++;
        if (b == CR) return visit(uint16_t{CR}, x, screen.half_width_advance);
        int16_t width = screen.half_width_advance;
        uint16_t code = b;
        if (is_sjis_lead(b)) {
            if (count < 2) return true;
            code = static_cast<uint16_t>(b << 8 | *data++);
            --count;
            width = screen.full_width_advance;
        } else if (b == TAB) {
            width = static_cast<int16_t>((x / TAB_PITCH + 1) * TAB_PITCH - x);
        }
        if (!visit(code, x, width)) return false;
        x = static_cast<int16_t>(x + width);
        --count;
    }
    return true;
}

// The characters of a run as draw_row_from draws them; -1 for a run of more
// than capacity characters or one that reaches past the band.
int row_chars(const uint8_t* data, int16_t count, RowChar* chars, int capacity) {
    int n = 0;
    const int16_t band_width = static_cast<int16_t>(screen.right_edge - screen.left_margin);
    bool fits = walk_run(data, count, [&](uint16_t code, int16_t x, int16_t width) {
        if (n == capacity || x + width > band_width) return false;
        chars[n++] = {code, x, width};
        return true;
    });
    return fits ? n : -1;
}

// A run without a tab that fits the band is plain: a half-width character is
// one byte and 8 pixels wide, a full-width one two bytes and 16 pixels, so
// every character stands at 8 times its byte offset and the bytes alone say
// where. Rows of such runs are compared and moved a word of bytes at a time,
// without a walk of their characters.
static_assert(text_window.half_width_advance == 8 && text_window.full_width_advance == 16);
struct RunShape {
    bool plain;
    int16_t length;   // bytes walk_run takes (for a run that fits)
    int16_t chars;    // plain: how many characters
    uint64_t starts;  // plain: bit b where a character begins at byte b, and bit length
};

RunShape run_shape(const uint8_t* data, int16_t count) {
    // Bytes of a plain run that fits the band: a character at byte p of width
    // w bytes fits when 8 (p + w) is at most the band's width.
    const int most = std::min(63, (screen.right_edge - screen.left_margin) / 8);
    // A longer run holds more characters than a record does.
    const int end = std::min<int>(count, ROW_RECORD_BYTES + 2);
    RunShape shape = {true, 0, 0, 0};
    // Eight letters at a time while the run is plain and they fit.
    int last_word = std::min(end, most) - 8;
    // The first run of them, the whole of most rows, is counted at its end.
    int p = 0;
    while (p <= last_word && eight_plain_bytes(data + p)) p += 8;
    shape.starts = (uint64_t{1} << p) - 1;
    shape.chars = static_cast<int16_t>(p);
    for (;;) {
        for (; p <= last_word && eight_plain_bytes(data + p); p += 8) {
            shape.starts |= uint64_t{0xFF} << p;
            shape.chars = static_cast<int16_t>(shape.chars + 8);
        }
        if (p >= end) break;
        uint8_t b = data[p];
        int width = 1;
        if (is_sjis_lead(b)) {
            if (end - p < 2) break;
            width = 2;
        } else if (b == TAB) {
            shape.plain = false;
        }
        if (p + width > most) shape.plain = false;
        if (shape.plain) {
            shape.starts |= uint64_t{1} << p;
            ++shape.chars;
        } else {
            last_word = -1;
        }
        p += width;
        if (b == CR) break;
    }
    shape.length = static_cast<int16_t>(p);
    shape.starts = shape.plain ? shape.starts | uint64_t{1} << p : 0;
    return shape;
}

// Bits from ... to - 1 of a word (0 <= from <= to <= 63).
uint64_t bits_between(int from, int to) { return ((uint64_t{1} << to) - 1) & ~((uint64_t{1} << from) - 1); }

// The bits set in a word (the builtin needs a library call where the
// processor is not known to count them).
int bit_count(uint64_t w) {
    w = w - ((w >> 1) & 0x5555555555555555);
    w = (w & 0x3333333333333333) + ((w >> 2) & 0x3333333333333333);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((w * 0x0101010101010101) >> 56);
}

// The first start after byte b, or 64 when there is none.
int next_start(uint64_t starts, int b) {
    uint64_t above = b >= 63 ? 0 : starts & ~((uint64_t{2} << b) - 1);
    return above == 0 ? 64 : __builtin_ctzll(above);
}

// The last start at or before byte b.
int start_at_or_before(uint64_t starts, int b) {
    return 63 - __builtin_clzll(starts & ((uint64_t{2} << b) - 1));
}

// How many bytes from the start of a and b, up to limit, are the same.
int common_prefix(const uint8_t* a, const uint8_t* b, int limit) {
    int i = 0;
    for (; i + 8 <= limit; i += 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
    }
    while (i < limit && a[i] == b[i]) ++i;
    return i;
}

void draw_row_char(const RowChar& c, int16_t y) {
    int16_t x = static_cast<int16_t>(c.x + screen.left_margin);
    if (c.code == CR)
        draw_ascii_char(END_OF_PARAGRAPH_MARK, x, y);
    else if (c.code > 0xFF)
        draw_glyph(sjis_to_jis(c.code), x, y);
    else if (c.code != TAB)
        draw_ascii_char(static_cast<uint8_t>(c.code), x, y);
}

// Draws the characters of a plain run from byte from to byte to (both where
// characters begin) that begin at from_x or right of it.
void draw_plain_chars(const uint8_t* data, int from, int to, int16_t row, int16_t from_x) {
    int16_t y = row_top(row);
    for (int p = from; p < to;) {
        uint8_t b = data[p];
        bool wide = is_sjis_lead(b);
        RowChar c = {wide ? static_cast<uint16_t>(b << 8 | data[p + 1]) : uint16_t{b},
                     static_cast<int16_t>(8 * p),
                     wide ? screen.full_width_advance : screen.half_width_advance};
        if (c.x >= from_x) draw_row_char(c, y);
        p += wide ? 2 : 1;
    }
}

void blank_part(int16_t row, int16_t from_x, int16_t to_x) {
    if (from_x >= to_x) return;
    int16_t y_top = row_top(row);
    int16_t y1 = FOURTEEN_DOT ? static_cast<int16_t>(y_top - 1) : y_top;
    set_colour(0);
    fill_rectangle(from_x + screen.left_margin, y1, to_x + screen.left_margin - 1,
                   y1 + screen.row_height - 1);
    set_colour(1);
}

bool bar_shown();

// The longest run of characters the row holds both before and after, moved
// by up to MOST_MOVED characters: what typing or deleting in the row, or
// text wrapping into it from the row above, leaves of it.
constexpr int MOST_MOVED = 8;
constexpr int WORTH_MOVING = 2;  // characters; fewer are drawn
struct MovedRun {
    int old_first, new_first, count;
};
MovedRun moved_run(const RowChar* old, int m, const RowChar* chars, int n, int same_start) {
    MovedRun best = {0, 0, 0};
    // No run is longer than all but one character after the same start.
    const int longest = std::max(m, n) - same_start - 1;
    for (int d = 1; d <= MOST_MOVED && best.count < longest; ++d)
        for (int shift : {d, -d}) {
            int o = shift > 0 ? same_start : same_start - shift;
            int k = 0;
            while (o + k < m && o + shift + k < n && old[o + k].code == chars[o + shift + k].code &&
                   old[o + k].code != TAB)
                ++k;
            if (k > best.count) best = {o, o + shift, k};
        }
    return best;
}

// moved_run for a plain record and a plain run, on their bytes: the same run,
// with its first characters given as byte offsets and its length in bytes
// as well. same_at is the byte where the two first differ (a start of both).
struct MovedBytes {
    int old_first, new_first;  // bytes
    int bytes, count;
};
MovedBytes moved_bytes(const RowRecord& record, const uint8_t* data, const RunShape& shape, int same_at) {
    const uint64_t old_starts = record.starts;
    const int m = record.chars, n = shape.chars;
    const int same_start = same_at == 0 ? 0 : bit_count(old_starts & bits_between(0, same_at));
    const int longest = std::max(m, n) - same_start - 1;
    MovedBytes best = {0, 0, 0, 0};
    // The characters d on from the same start, in the record and in the run.
    int old_at = same_at, new_at = same_at;
    for (int d = 1; d <= MOST_MOVED && best.count < longest; ++d) {
        old_at = next_start(old_starts, old_at);
        new_at = next_start(shape.starts, new_at);
        // Once a run is as long as any can be, no later one replaces it.
        for (bool later : {true, false}) {
            if (best.count >= longest) break;
            int o = later ? same_at : old_at, to = later ? new_at : same_at;
            if (o >= record.length || to >= shape.length) continue;
            // Most often the rest of the one is all of the other: memcmp tells that soonest.
            const int limit = std::min(record.length - o, shape.length - to);
            int same = std::memcmp(record.bytes + o, data + to, static_cast<size_t>(limit)) == 0
                           ? limit
                           : common_prefix(record.bytes + o, data + to, limit);
            int end = start_at_or_before(old_starts, o + same);
            int k = bit_count(old_starts & bits_between(o + 1, end + 1));
            if (k > best.count) best = {o, to, end - o, k};
        }
    }
    return best;
}

// Brings the row from what it shows to the characters the run holds, as
// draw_row_from would draw them from pixel from_x on: characters that only
// moved, by to_new - from_old pixels from from_old to moved_end (where they
// end now), are moved by the screen, and only the others are drawn (draw);
// same_end is where the characters the row keeps in place end and old_end
// where the row's old characters end. False, having drawn nothing, where
// the row's pixels are not known well enough.
template <typename Draw>
bool move_and_draw(int16_t row, int16_t from_x, int16_t same_end, int16_t old_end, bool moving,
                   int16_t from_old, int16_t to_new, int16_t moved_end, Draw draw) {
    if (moving && (from_old < from_x || to_new < from_x)) return false;
    if (moving && to_new != from_old)
        move_cells(row, (from_old + screen.left_margin) / 8,
                   (from_old + moved_end - to_new + screen.left_margin) / 8, (to_new - from_old) / 8);
    int16_t draw_from = std::max(same_end, from_x);
    blank_part(row, draw_from, to_new);
    blank_part(row, std::max(moved_end, draw_from), old_end);
    draw();
    return true;
}

bool may_move(int16_t known_from, int16_t from_x) {
    return from_x % 8 == 0 && known_from <= from_x && !bar_shown();
}

// Brings the row from the record's characters (old, m of them) to chars (n
// of them) by moving what only moved (move_and_draw).
bool redraw_by_moving(const RowChar* old, int m, int16_t known_from, const RowChar* chars, int n, int16_t row,
                      int16_t from_x) {
    if (!may_move(known_from, from_x)) return false;
    int same_start = 0;
    while (same_start < m && same_start < n && old[same_start].code == chars[same_start].code) ++same_start;
    auto end_of = [](const RowChar* c, int count) {
        return count == 0 ? int16_t{0} : static_cast<int16_t>(c[count - 1].x + c[count - 1].width);
    };
    int16_t old_end = end_of(old, m);
    MovedRun run = moved_run(old, m, chars, n, same_start);
    if (run.count < WORTH_MOVING) run = {m, n, 0};
    int16_t from_old = run.count > 0 ? old[run.old_first].x : old_end;
    int16_t to_new = run.count > 0 ? chars[run.new_first].x : end_of(chars, n);
    int16_t moved_end = static_cast<int16_t>(to_new + end_of(old, run.old_first + run.count) - from_old);
    return move_and_draw(row, from_x, end_of(chars, same_start), old_end, run.count > 0, from_old, to_new,
                         moved_end, [&] {
                             int16_t y = row_top(row);
                             for (int k = same_start; k < run.new_first; ++k)
                                 if (chars[k].x >= from_x) draw_row_char(chars[k], y);
                             for (int k = run.new_first + run.count; k < n; ++k)
                                 if (chars[k].x >= from_x) draw_row_char(chars[k], y);
                         });
}

// Draws the run into the row from scratch, as draw_row_from does. With
// in_band, the run stops at the band's edge, since nothing right of it is
// blanked: a display line always fits, but a step of the text store's record
// may have been recorded before the text under it moved (a scroll, then the
// cut that follows it), and what lies there now may be wider.
void draw_row_whole(const uint8_t* data, int16_t count, int16_t row, int16_t from_x, bool in_band = false) {
    blank_band(row, static_cast<int16_t>(from_x + screen.left_margin));
    int16_t y = row_top(row);
    const int16_t band_width = static_cast<int16_t>(screen.right_edge - screen.left_margin);
    walk_run(data, count, [&](uint16_t code, int16_t x, int16_t width) {
        if (in_band && x + width > band_width) return false;
        // Characters that begin left of from_x are passed over.
        if (x + screen.left_margin > from_x) draw_row_char({code, x, width}, y);
        return true;
    });
}

// What the row shows after a draw from from_x: right of from_x just the run
// now; left of it what it did, which stays known only where that is what the
// run holds there (left_same).
void keep_record(RowRecord& record, const uint8_t* data, const RunShape& shape, int16_t from_x,
                 bool straddled, bool left_same) {
    record.valid = !straddled;
    record.clears = screen_clear_count();
    if (from_x <= 0)
        record.known_from = 0;
    else if (!left_same || record.known_from > from_x)
        record.known_from = from_x;
    record.length = shape.length;
    record.plain = shape.plain;
    record.chars = shape.chars;
    record.starts = shape.starts;
    std::memcpy(record.bytes, data, static_cast<size_t>(shape.length));
}

// draw_row_from for a plain run over a row whose record, if it is known, is
// plain too, from a from_x on a cell's edge.
void draw_plain_row(RowRecord& record, bool known, const uint8_t* data, int16_t count, const RunShape& shape,
                    int16_t row, int16_t from_x, bool in_band) {
    const int from_byte = from_x / 8;
    // A full-width character that begins left of from_x and reaches past it
    // is cut there: its pixels are no longer just the character's.
    bool straddled = from_x > 0 && from_byte < shape.length && ((shape.starts >> from_byte) & 1) == 0;
    int same_at = 0;  // the first byte where record and run differ, a start of both
    if (known)
        same_at = start_at_or_before(
            record.starts, common_prefix(record.bytes, data, std::min(record.length, shape.length)));
    bool moved = false;
    if (known && !straddled && may_move(record.known_from, from_x)) {
        MovedBytes run = moved_bytes(record, data, shape, same_at);
        if (run.count < WORTH_MOVING) run = {record.length, shape.length, 0, 0};
        moved = move_and_draw(
            row, from_x, static_cast<int16_t>(8 * same_at), static_cast<int16_t>(8 * record.length),
            run.count > 0, static_cast<int16_t>(8 * run.old_first), static_cast<int16_t>(8 * run.new_first),
            static_cast<int16_t>(8 * (run.new_first + run.bytes)), [&] {
                draw_plain_chars(data, same_at, run.new_first, row, from_x);
                draw_plain_chars(data, run.new_first + run.bytes, shape.length, row, from_x);
            });
    }
    if (!moved) draw_row_whole(data, count, row, from_x, in_band);
    bool left_same = known && (same_at == shape.length || 8 * same_at >= from_x) &&
                     (same_at == record.length || 8 * same_at >= from_x);
    keep_record(record, data, shape, from_x, straddled, left_same);
}

// draw_row_from for any other run, character by character.
void draw_row_by_chars(RowRecord& record, bool known, const uint8_t* data, int16_t count,
                       const RunShape& shape, int16_t row, int16_t from_x, bool in_band) {
    RowChar chars[ROW_RECORD_CHARS];
    int n = row_chars(data, count, chars, ROW_RECORD_CHARS);
    RowChar old[ROW_RECORD_CHARS];
    int m = known ? row_chars(record.bytes, record.length, old, ROW_RECORD_CHARS) : 0;
    // A character that begins left of from_x and reaches past it is cut
    // there: its pixels are no longer just the character's.
    bool straddled = false;
    for (int k = 0; from_x > 0 && k < n && chars[k].x < from_x; ++k)
        straddled = chars[k].x + chars[k].width > from_x;
    if (n < 0 || !known || straddled || !redraw_by_moving(old, m, record.known_from, chars, n, row, from_x))
        draw_row_whole(data, count, row, from_x, in_band);
    if (n < 0) {
        record.valid = false;
        return;
    }
    int same_start = 0;
    while (known && same_start < m && same_start < n && old[same_start].code == chars[same_start].code)
        ++same_start;
    bool left_same = known && (same_start == n || chars[same_start].x >= from_x) &&
                     (same_start == m || old[same_start].x >= from_x);
    keep_record(record, data, shape, from_x, straddled, left_same);
}

// Draws the run into the row from pixel from_x (counted from left_margin) on:
// the row is blanked from there, and the characters that begin left of it
// are passed over, advancing only x, since the screen already shows them.
// from_x 0 draws the whole row. A text row whose characters moved has them
// moved (move_and_draw); what the row then shows is kept for the next time.
void draw_row_from(const uint8_t* data, int16_t count, int16_t row, int16_t from_x, bool in_band = false) {
    if (row < 0 || row >= screen.text_rows) {
        draw_row_whole(data, count, row, from_x);
        return;
    }
    RowRecord& record = row_records[row];
    bool known = record.valid && record.clears == screen_clear_count();
    RunShape shape = run_shape(data, count);
    if (shape.plain && from_x % 8 == 0 && (!known || record.plain))
        draw_plain_row(record, known, data, count, shape, row, from_x, in_band);
    else
        draw_row_by_chars(record, known, data, count, shape, row, from_x, in_band);
}

// Redraws the visible display lines as redraw_rows does, with the view and
// the cursor's line given.
void redraw_view(int16_t mode, int16_t top_line, int16_t cursor_line) {
    int16_t first = top_line;
    int16_t last = static_cast<int16_t>(first + screen.text_rows);
    extend_layout(static_cast<int16_t>(first + screen.text_rows + 1));
    if (last > line_table.line_count) last = line_table.line_count;
    hide_cursor();
    for (int16_t i = first; i < last; ++i) {
        bool selected = mode == REDRAW_ALL || (mode == REDRAW_FROM_CURSOR_LINE && i >= cursor_line) ||
                        (mode == REDRAW_FROM_LINE_ABOVE && i >= cursor_line - 1);
        if (!selected || i < 0 || i + 1 >= LINE_TABLE_SIZE) continue;
        uint16_t start = line_table.line_start[i];
        int16_t count = static_cast<int16_t>(line_table.line_start[i + 1] - start);
        draw_row_from(text_buffer.text + start, count, static_cast<int16_t>(i - first), 0);
    }
    int16_t blank_from = last - first > 0 ? static_cast<int16_t>(last - first) : 0;
    for (int16_t row = blank_from; row < screen.text_rows; ++row) clear_row(row);
    show_cursor();
}

// The counting of show_cursor; the bar, when it is drawn, goes to x, y (the
// cursor's as update_cursor_position gives them).
void show_cursor_at(int16_t x, int16_t y) {
    cursor_counter = static_cast<int16_t>(cursor_counter + 1);
    int16_t t = cursor_counter;
    cursor_counter = static_cast<int16_t>(cursor_counter + 1);
    if (t < 1) return;
    cursor_shown_once = true;
    cursor_counter = 1;
    draw_cursor_bar(static_cast<int16_t>(screen.left_margin + x - 1),
                    static_cast<int16_t>(screen.top_margin + y), 1);
}

}  // namespace

void draw_row(const uint8_t* data, int16_t count, int16_t row, int16_t from_cursor) {
    bool cursor_row = row == cursor.cursor_line - cursor.top_line;
    draw_row_from(data, count, row, cursor_row && from_cursor == 1 ? cursor.cursor_x : 0);
}

void draw_status(const char* text) {
    size_t length = std::strlen(text);
    if (length > INT16_MAX) length = INT16_MAX;
    draw_row(reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(length), screen.text_rows, 0);
}

void clear_row(int16_t row) {
    blank_band(row, screen.left_margin);
    if (row >= 0 && row < screen.text_rows)
        row_records[row] = {true, screen_clear_count(), 0, 0, true, 0, 1, {}};
}

void redraw_rows(int16_t mode) { redraw_view(mode, cursor.top_line, cursor.cursor_line); }

void scroll_text_area(int16_t direction) {
    if (direction != 0 && direction != 1) return;
    uint8_t* video = video_memory();
    for (int bank : {0, VIDEO_BANK_OFFSET}) {
        uint8_t* band = video + bank + SCROLL_BAND_START;
        // memmove copies overlapping bytes as a copy in the safe direction would.
        if (direction == 0)
            std::memmove(band + SCROLL_SHIFT, band, SCROLL_BAND_BYTES);
        else
            std::memmove(band, band + SCROLL_SHIFT, SCROLL_BAND_BYTES);
    }
    // The records go with their rows; the last text row moving up takes the
    // status row's pixels, and the row moving down the top row keeps its own.
    // A bar moved with them would stand in pixels no record holds.
    if (bar_shown()) {
        for (RowRecord& record : row_records) record.valid = false;
    } else if (direction == 0) {
        std::copy_backward(row_records, row_records + screen.text_rows - 1, row_records + screen.text_rows);
    } else {
        std::copy(row_records + 1, row_records + screen.text_rows, row_records);
        row_records[screen.text_rows - 1].valid = false;
    }
    constexpr int first_line = 2 * (SCROLL_BAND_START / VIDEO_LINE_BYTES);
    constexpr int lines = 2 * (SCROLL_BAND_BYTES / VIDEO_LINE_BYTES);
    constexpr int shift = 2 * (SCROLL_SHIFT / VIDEO_LINE_BYTES);
    if (direction == 0)
        note_video_moved(first_line, lines, shift);
    else
        note_video_moved(first_line + shift, lines, -shift);
}

// Only a show that draws the bar brings the cursor's position up to date.
void show_cursor() {
    if (cursor_counter + 1 >= 1) update_cursor_position();
    show_cursor_at(cursor.cursor_x, cursor.cursor_y);
}

namespace {
bool bar_drawn_at(int16_t& x, int16_t& y);
}  // namespace

void hide_cursor() {
    if (!cursor_shown_once) return;
    cursor_counter = static_cast<int16_t>(cursor_counter - 1);
    if (cursor_counter != 0) return;
    // Erased where it was last drawn. BackSpace moves the cursor before the
    // deletion hides the bar, so the stored position may already be the new
    // one; erasing there would cut a column off the character before it.
    int16_t x = static_cast<int16_t>(screen.left_margin + cursor.cursor_x - 1);
    int16_t y = static_cast<int16_t>(screen.top_margin + cursor.cursor_y);
    bar_drawn_at(x, y);
    draw_cursor_bar(x, y, 0);
}

namespace {

// The bar stands in the last pixel column of the character before the
// cursor, so it covers pixels of that character. They are kept while the bar
// is shown and put back when it is erased; otherwise every cursor move would
// cut a column off glyphs that reach their cell's right edge.
struct CoveredPixels {
    bool shown;  // the bar is drawn at x, y_top
    int16_t x;
    int16_t y_top;
    int16_t y;        // the y it was drawn with
    bool pixels[16];  // what lay under the bar, top to bottom
};
CoveredPixels covered = {};

bool bar_shown() { return covered.shown; }

// Where the bar stands, if it is drawn.
bool bar_drawn_at(int16_t& x, int16_t& y) {
    if (!covered.shown) return false;
    x = covered.x;
    y = covered.y;
    return true;
}

uint8_t& video_byte(uint8_t* video, int x, int y) { return video[scan_line_offset(y) + x / 8]; }

bool video_pixel(uint8_t* video, int x, int y) { return (video_byte(video, x, y) & (0x80 >> (x % 8))) != 0; }

bool on_screen(int x, int y) { return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT; }

}  // namespace

static void draw_cursor_bar(int16_t x, int16_t y, int16_t on) {
    int16_t y1 = static_cast<int16_t>(FOURTEEN_DOT ? y - 1 : y);
    int16_t length = static_cast<int16_t>(screen.row_height - 1);
    // Erasing a bar that is not shown (a second hide_cursor after the first
    // erased it) would only cut the column off the character under it.
    if (on == 0 && !covered.shown) return;
    uint8_t* video = video_memory();
    bool same_place = covered.shown && covered.x == x && covered.y_top == y1;
    if (on == 1 && !same_place) {
        covered = {true, x, y1, y, {}};
        for (int i = 0; i < length; ++i)
            covered.pixels[i] = on_screen(x, y1 + i) && video_pixel(video, x, y1 + i);
    }
    bool intact = same_place;
    for (int i = 0; intact && i < length; ++i)
        intact = !on_screen(x, y1 + i) || video_pixel(video, x, y1 + i);
    // Colour 7 lies above the two-colour mode's highest colour, which makes it
    // the foreground; the bar is plain, so drawing it twice is harmless.
    set_colour(on == 1 ? 7 : 0);
    move_to(x, y1);
    line_to(x, y1 + length - 1);
    set_colour(1);
    if (on == 1) return;
    // Put back what the bar covered, unless something has drawn over the bar
    // since (a cleared screen): then the column is left as it is now.
    if (intact) {
        for (int i = 0; i < length; ++i)
            if (covered.pixels[i] && on_screen(x, y1 + i))
                video_byte(video, x, y1 + i) |= static_cast<uint8_t>(0x80 >> (x % 8));
        note_video_written(x, y1, x, y1 + length - 1);
    }
    covered.shown = false;
}

static void draw_ascii_char(uint8_t ch, int16_t x, int16_t y) {
    uint16_t column = static_cast<uint16_t>(static_cast<uint16_t>(screen.left_margin + x) / 8);
    uint16_t text_row = static_cast<uint16_t>(static_cast<uint16_t>(screen.top_margin + y + 12) / 8);
    if (!FOURTEEN_DOT) ++text_row;
    set_text_position(text_row, column);
    char one[2] = {static_cast<char>(ch), '\0'};
    output_text(one);
}

void show_limit_message() {
    draw_status(LIMIT_MESSAGE);
    console_read_key();
    flush_keyboard();
    clear_row(screen.text_rows);
}

// A record that ran out of room lost steps, among them perhaps a show of the
// bar: the window is drawn afresh from the text store and the bar put back.
void show_text_change() {
    const TextChange& change = text_change;
    for (int k = 0; k < change.step_count; ++k) {
        const ScreenStep& step = change.steps[k];
        switch (step.kind) {
            case ScreenStepKind::hide_cursor:
                hide_cursor();
                break;
            case ScreenStepKind::show_cursor:
                show_cursor_at(step.x, step.y);
                break;
            case ScreenStepKind::draw_row:
                draw_row_from(text_buffer.text + step.offset, static_cast<int16_t>(step.length), step.row,
                              step.x, true);
                break;
            case ScreenStepKind::clear_row:
                clear_row(step.row);
                break;
            case ScreenStepKind::redraw_rows:
                redraw_view(step.mode, step.top_line, step.cursor_line);
                break;
            case ScreenStepKind::scroll_up:
                scroll_text_area(1);
                break;
            case ScreenStepKind::scroll_down:
                scroll_text_area(0);
                break;
            case ScreenStepKind::status:
                draw_status(change.status);
                break;
            case ScreenStepKind::limit_message:
                show_limit_message();
                break;
        }
    }
    if (change.overflowed) {
        cursor_counter = 1;
        redraw_rows(REDRAW_ALL);
    }
    clear_text_change();
}

void reset_display() {
    covered = {};
    for (RowRecord& record : row_records) record = {};
    cursor_counter = 1;
    cursor_shown_once = false;
    reset_font_state();
}
