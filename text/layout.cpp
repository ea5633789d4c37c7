// The text buffer and its layout into display lines.
#include <algorithm>
#include <array>
#include <cstring>

#include "text/text.h"

EditorFlags editor_flags = {1, 1, 0};
TextBuffer text_buffer = {};
LineTable line_table = {};

namespace {

// What each byte value is to the layout. Runs of half-width and of
// full-width characters are the common case; they are counted a byte or a
// pair of bytes at a time, without the checks for line ends and tabs.
enum ByteKind : uint8_t { HALF_WIDTH, LEAD_BYTE, CR_BYTE, TAB_BYTE };
constexpr std::array<uint8_t, 256> BYTE_KINDS = [] {
    std::array<uint8_t, 256> kinds = {};
    for (int b = 0; b < 256; ++b)
        kinds[b] = is_sjis_lead(static_cast<uint8_t>(b)) ? LEAD_BYTE
                   : b == CR                             ? CR_BYTE
                   : b == TAB                            ? TAB_BYTE
                                                         : HALF_WIDTH;
    return kinds;
}();

}  // namespace

// Lays out one display line from start; the next line begins at the offset
// returned. A full-width character may end exactly on the right limit, a
// half-width one must end before it, and a tab stop must lie before the
// limit less one full-width advance.
LineLayout layout_line(uint16_t start) {
    const uint8_t* text = text_buffer.text;
    const uint16_t length = text_buffer.text_length;
    const uint16_t margin = static_cast<uint16_t>(text_window.left_margin);
    const uint16_t limit = static_cast<uint16_t>(text_window.left_margin + text_window.text_width);
    const uint16_t half = static_cast<uint16_t>(text_window.half_width_advance);
    const uint16_t full = static_cast<uint16_t>(text_window.full_width_advance);
    uint16_t x = margin;
    uint8_t count = 0;
    uint16_t p = start;
    while (x < limit && p < length) {
        switch (BYTE_KINDS[text[p]]) {
            case HALF_WIDTH: {
                // As many as end before the limit.
                const uint16_t room = static_cast<uint16_t>((limit - x - 1) / half);
                const uint16_t stop = static_cast<uint16_t>(std::min<uint32_t>(length, p + room));
                uint16_t q = p;
                while (q + 8 <= stop && eight_plain_bytes(text + q)) q = static_cast<uint16_t>(q + 8);
                while (q < stop && BYTE_KINDS[text[q]] == HALF_WIDTH) ++q;
                if (q == p) return {p, count};
                x = static_cast<uint16_t>(x + (q - p) * half);
                count = static_cast<uint8_t>(count + (q - p));
                p = q;
                break;
            }
            case LEAD_BYTE: {
                // As many as end on the limit at the latest.
                uint16_t room = static_cast<uint16_t>((limit - x) / full);
                if (room == 0) return {p, count};
                uint16_t q = p;
                do {
                    q = static_cast<uint16_t>(q + 2);
                    x = static_cast<uint16_t>(x + full);
                    ++count;
                } while (--room > 0 && q < length && BYTE_KINDS[text[q]] == LEAD_BYTE);
                p = q;
                break;
            }
            case CR_BYTE:
                ++count;
                ++p;
                if (p < length && text[p] == LF) ++p;
                return {p, count};
            case TAB_BYTE:
                x = static_cast<uint16_t>(margin + ((x - margin) & ~uint16_t{TAB_PITCH - 1}) + TAB_PITCH);
                if (x >= limit - full) return {p, count};
                ++p;
                ++count;
                break;
        }
    }
    return {p, count};
}

static_assert(TAB_PITCH % text_window.half_width_advance == 0 &&
              text_window.full_width_advance == 2 * text_window.half_width_advance);

// Lays out the display line from start as layout_line does, where the text
// from run to run_end still holds a display line that layout_line laid out
// with FULL_RUN characters (it only moved with the text since). Where that
// line is a full run and start lies near run, the two share most of their
// bytes, and only the others are read. A char_count of 0 where that does not
// tell the layout (layout_line does).
//
// The old line is a full run when it has as many bytes as characters: they
// then all advance by half_width_advance (none can advance less), so there
// is no lead byte, a CR only as the last character, and a tab only where the
// character before it ends one advance short of a tab stop.
LineLayout layout_near_full_run(uint16_t start, uint16_t run, uint16_t run_end) {
    constexpr uint32_t NEAR = 8;
    constexpr int PER_STOP = TAB_PITCH / text_window.half_width_advance;
    const uint8_t* text = text_buffer.text;
    const uint32_t end = uint32_t{start} + FULL_RUN;
    if (run_end - run != FULL_RUN || end >= text_buffer.text_length || text[end] == CR) return {0, 0};
    uint32_t from = start, to = run;  // the bytes the old line does not cover
    if (start > run) from = uint32_t{run} + FULL_RUN, to = end;
    if (to - from > NEAR || text[run + FULL_RUN - 1] == CR) return {0, 0};
    for (int k = PER_STOP - 1; k < FULL_RUN; k += PER_STOP)
        if (text[run + k] == TAB) return {0, 0};
    for (uint32_t p = from; p < to; ++p)
        if (BYTE_KINDS[text[p]] != HALF_WIDTH) return {0, 0};
    return {static_cast<uint16_t>(end), static_cast<uint8_t>(FULL_RUN)};
}

// Lays out display lines from the last current one on, as far as last_needed.
// Where the text ends, the line after the last one gets the end marker: its
// start is text_length and its count 0. Where the text goes on past display
// line LAST_LINE_INDEX, the entry after that line still gets the line's end
// (with count 0), so that line is drawn with exactly its own bytes and no
// entry the renderer reads is ever stale; the rest of the text is not shown.
void extend_layout(int16_t last_needed) {
    if (line_table.layout_valid_to >= last_needed) return;
    int16_t i = line_table.layout_valid_to < 0 ? 0 : line_table.layout_valid_to;
    lay_out_lines_from(i, line_table.line_start[i], last_needed);
}

// extend_layout's work from display line i on, which starts at p: the lines
// before it are current.
void lay_out_lines_from(int16_t i, uint16_t p, int16_t last_needed) {
    LineTable& t = line_table;
    for (;;) {
        t.line_start[i] = p;
        LineLayout line = layout_line(p);
        p = line.next_start;
        t.line_chars[i] = line.char_count;
        t.layout_valid_to = i;
        t.line_count = static_cast<int16_t>(i + 1);
        if (p >= text_buffer.text_length) {
            // The last line counts one more, which keeps the cursor on its CR.
            t.line_chars[i] = static_cast<uint8_t>(line.char_count + 1);
            t.line_start[i + 1] = p;
            t.line_chars[i + 1] = 0;
            return;
        }
        if (i == LAST_LINE_INDEX) {
            t.line_start[i + 1] = p;
            t.line_chars[i + 1] = 0;
            return;
        }
        if (i >= last_needed) return;
        ++i;
    }
}

void set_text_length(uint16_t content_length) {
    if (content_length > MAX_TEXT_BYTES) content_length = MAX_TEXT_BYTES;
    text_buffer.text_length = static_cast<uint16_t>(content_length + 2);
    text_buffer.text[content_length] = CR;
    text_buffer.text[content_length + 1] = LF;
    line_table.line_start[0] = 0;
    line_table.layout_valid_to = 0;
    cursor.top_line = 0;
    // Only as far as the window shows: what lies below is laid out when it is needed.
    extend_layout(static_cast<int16_t>(text_window.text_rows + 1));
    forget_undo_history();
}

void clear_text() { set_text_length(0); }

uint16_t count_chars(const char* s) {
    uint16_t count = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    while (*p != 0) {
        if (is_sjis_lead(*p) && p[1] != 0)
            p += 2;
        else if (*p == CR && p[1] == LF)
            p += 2;
        else
            ++p;
        ++count;
    }
    return count;
}

// The offset never passes the terminating CR: a lone lead byte at the end of
// the content would otherwise take that CR as its second byte and carry the
// walk onto the terminating LF, where an insertion would split the terminator.
uint16_t cursor_byte_offset() {
    const uint16_t end = static_cast<uint16_t>(text_buffer.text_length - 2);
    uint16_t p = line_table.line_start[cursor.cursor_line];
    for (int16_t i = 0; i < cursor.cursor_col && p < end; ++i)
        p = static_cast<uint16_t>(p + (is_sjis_lead(text_buffer.text[p]) ? 2 : 1));
    return p > end ? end : p;
}

void reset_text_store() {
    editor_flags = {1, 1, 0};
    clear_text_change();
    text_buffer.text_length = 0;
    std::memset(&line_table, 0, sizeof line_table);
    cursor = {};
    std::memset(line_clipboard, 0, sizeof line_clipboard);
    clipboard_length = 0;
    argument_path[0] = '\0';
    document_name[0] = '\0';
    document_path[0] = '\0';
    save_failed = false;
    reset_document_form();
    forget_undo_history();
}
