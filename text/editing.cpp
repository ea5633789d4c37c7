// Editing operations and the one-line clipboard: the only code that changes
// the document in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/private/change.h"
#include "text/text.h"

uint8_t line_clipboard[CLIPBOARD_SIZE] = {};
uint16_t clipboard_length = 0;

namespace {

int16_t layout_from_line() { return cursor.top_line > 0 ? static_cast<int16_t>(cursor.top_line - 1) : 0; }

struct RelayoutEnd {
    int16_t first_line;  // the first line whose layout changed
    int16_t next_line;   // the line after the last one laid out
    bool reached_end;    // the loop ran into the end of the text
};

// The lines from `from` to the last current one, and the end mark behind the
// last line, move by `shift` bytes with the text behind an edit; only as far
// as the line after the window, which is all an edit leaves current.
void shift_layout(int16_t from, int32_t shift) {
    LineTable& t = line_table;
    const int16_t old_last = t.layout_valid_to;
    const int16_t last =
        std::min<int16_t>(old_last, static_cast<int16_t>(cursor.top_line + text_window.text_rows + 1));
    for (int16_t i = from; i <= last; ++i) t.line_start[i] = static_cast<uint16_t>(t.line_start[i] + shift);
    // A count of 0 marks the entry after the last line (every display line
    // holds a character): the end of the text, or where line LAST_LINE_INDEX ends.
    if (last == old_last && last + 1 < LINE_TABLE_SIZE && t.line_chars[last + 1] == 0)
        t.line_start[last + 1] = static_cast<uint16_t>(t.line_start[last + 1] + shift);
    t.layout_valid_to = last;
    t.line_count = static_cast<int16_t>(last + 1);
}

// Lays out again the display lines that an edit at the cursor changed, after
// `shift` bytes were inserted (positive) or deleted (negative) there, with
// the changed bytes ending at edit_end: from the cursor's line down, and from
// the line above when the edit changed the first character of the cursor's
// line (which decides where that line ends). It stops where a line past the
// edit starts where its old start plus the shift puts it: from there on the
// old layout only moves with the text (shift_layout). It stops, too, at the
// line below the window, where no line may start where it did (an Enter);
// what lies further down is laid out when it is needed. Either way the work
// is that of the lines the edit changed on screen, however long the
// paragraph. Re-laid lines on screen are redrawn from the cursor on unless
// the edit was at column 0, which redraws the rows later.
RelayoutEnd relayout_from_cursor(int32_t shift, uint16_t edit_end, bool line_above) {
    LineTable& t = line_table;
    const int16_t first = line_above && cursor.cursor_line > 0 ? static_cast<int16_t>(cursor.cursor_line - 1)
                                                               : cursor.cursor_line;
    const int16_t old_valid = t.layout_valid_to;
    const uint16_t old_cursor_line_start = t.line_start[cursor.cursor_line];
    RelayoutEnd end = {cursor.cursor_line, first, false};
    uint16_t e = t.line_start[first];
    for (int16_t i = first;; ++i) {
        end.next_line = i;
        if (i == cursor.cursor_line && i > first && e != old_cursor_line_start) end.first_line = first;
        if (e >= text_buffer.text_length) {
            end.reached_end = true;
            t.layout_valid_to = static_cast<int16_t>(i - 1);
            return end;
        }
        // Never beyond the last display line the table holds, and the old
        // start of a line past it is never looked at.
        if (i > LAST_LINE_INDEX) {
            t.layout_valid_to = static_cast<int16_t>(i - 1);
            return end;
        }
        // The line after the window is laid out as extend_layout would lay it
        // out from the line above, which need not be laid out again for it.
        if (i > cursor.top_line + text_window.text_rows) {
            lay_out_lines_from(i, e, i);
            return end;
        }
        if (i > first && i <= old_valid && e >= edit_end &&
            static_cast<uint16_t>(t.line_start[i] + shift) == e) {
            shift_layout(i, shift);
            return end;
        }
        // A line that only moved with the text, laid out again from a start
        // near its own, may need only the bytes it does not share read.
        LineLayout line;
        if (__builtin_expect(t.line_chars[i] == FULL_RUN, 0) && i < old_valid &&
            t.line_start[i] + shift >= edit_end) {
            line = layout_near_full_run(e, static_cast<uint16_t>(t.line_start[i] + shift),
                                        static_cast<uint16_t>(t.line_start[i + 1] + shift));
            if (line.char_count == 0) line = layout_line(e);
        } else {
            line = layout_line(e);
        }
        t.line_start[i] = e;
        t.line_chars[i] = line.char_count;
        if (i >= cursor.cursor_line && i < cursor.top_line + text_window.text_rows && cursor.cursor_col != 0)
            record_draw_row(e, static_cast<uint16_t>(line.next_start - e),
                            static_cast<int16_t>(i - cursor.top_line), 1);
        e = line.next_start;
    }
}

// After an edit at column 0 the display line above may now end differently;
// on the top row the view moves up one line so that it shows.
void redraw_after_column_zero_edit(int16_t mode_below_top) {
    if (cursor.cursor_line == cursor.top_line) {
        if (cursor.top_line > 0) --cursor.top_line;
        record_redraw_rows(REDRAW_ALL);
    } else {
        record_redraw_rows(mode_below_top);
    }
}

// The same after an edit at column 0 that relayout_from_cursor laid out:
// below the top row only the rows of the lines it laid out again are drawn,
// the line above's when it changed; the lines after them only moved in the
// text and show what they showed.
void redraw_relaid_lines(const RelayoutEnd& relaid) {
    if (cursor.cursor_line == cursor.top_line) {
        redraw_after_column_zero_edit(REDRAW_ALL);
        return;
    }
    const int16_t end =
        std::min<int16_t>(relaid.next_line, static_cast<int16_t>(cursor.top_line + text_window.text_rows));
    for (int16_t line = std::max(relaid.first_line, cursor.top_line); line < end; ++line)
        record_draw_line(line, static_cast<int16_t>(line - cursor.top_line));
}

// An edit at the start of a display line can let the line above take up
// what now follows it (a tab that did not fit there gave way to letters
// that do), so that the cursor's line starts later or is gone. The cursor
// then keeps its place in the text: it goes to `offset` on the display line
// that now holds it, rather than keep a line and column that now stand
// further on (where the next key would land out of order) or past the end.
bool cursor_line_moved(uint16_t old_start) {
    return cursor.cursor_line >= line_table.line_count ||
           line_table.line_start[cursor.cursor_line] != old_start;
}

// The text now ends above the lines it had before (old_line_count of them):
// the rows that showed the lines it lost are blanked. An undone insertion
// or a deletion of several line ends loses more than one.
void clear_lost_rows(const RelayoutEnd& relaid, int16_t old_line_count) {
    if (!relaid.reached_end) return;
    const int16_t last = std::min<int16_t>(static_cast<int16_t>(old_line_count - 1),
                                           static_cast<int16_t>(cursor.top_line + text_window.text_rows - 1));
    for (int16_t line = std::max(relaid.next_line, cursor.top_line); line <= last; ++line)
        record_clear_row(static_cast<int16_t>(line - cursor.top_line));
}

// Characters in length bytes, counted as count_chars counts them.
uint16_t count_bytes_as_chars(const uint8_t* data, uint16_t length) {
    uint16_t count = 0;
    for (uint16_t p = 0; p < length; ++count) {
        if (p + 1 < length && (is_sjis_lead(data[p]) || (data[p] == CR && data[p + 1] == LF)))
            p = static_cast<uint16_t>(p + 2);
        else
            ++p;
    }
    return count;
}

// True when the cursor stands on the terminating CR behind a lone lead byte,
// which the layout pairs with that CR: bytes inserted there become the lead
// byte's second byte, so the character left of the cursor changes too (and
// may now fit at the end of the display line above). A byte in the lead
// range that is the second byte of a full-width character is no lone lead
// byte: the characters of its display line, walked from the line's start,
// tell the two apart.
bool behind_lone_lead_byte() {
    uint16_t at = cursor.cursor_offset;
    if (at == 0 || at != text_buffer.text_length - 2 || !is_sjis_lead(text_buffer.text[at - 1])) return false;
    int16_t line = cursor.cursor_col > 0 || cursor.cursor_line == 0
                       ? cursor.cursor_line
                       : static_cast<int16_t>(cursor.cursor_line - 1);
    uint16_t p = line_table.line_start[line];
    while (p < at - 1) p = static_cast<uint16_t>(p + (is_sjis_lead(text_buffer.text[p]) ? 2 : 1));
    return p == at - 1;
}

}  // namespace

// Inserts length bytes at the cursor (they may hold NUL bytes: a pasted line
// is inserted whole) and moves the cursor behind them, but at most onto the
// next display line, where its column is limited.
void insert_bytes(const uint8_t* data, size_t size) {
    uint32_t content = static_cast<uint32_t>(text_buffer.text_length - 2);
    if (size > MAX_TEXT_BYTES || content + size > MAX_TEXT_BYTES) {
        record_limit_message();
        return;
    }
    const uint16_t length = static_cast<uint16_t>(size);
    record_hide_cursor();
    const bool redraw_cursor_row = behind_lone_lead_byte();
    uint8_t* text = text_buffer.text;
    uint16_t at = cursor.cursor_offset;
    std::memmove(text + at + length, text + at, text_buffer.text_length - at);
    std::memcpy(text + at, data, length);
    text_buffer.text_length = static_cast<uint16_t>(text_buffer.text_length + length);
    editor_flags.modified = 1;
    record_edit(at, nullptr, 0, length);

    uint16_t old_start = line_table.line_start[cursor.cursor_line];
    const int16_t old_line_count = line_table.line_count;
    RelayoutEnd relaid = relayout_from_cursor(length, static_cast<uint16_t>(at + length),
                                              cursor.cursor_col == 0 || redraw_cursor_row);
    record_lines_laid_out(relaid.first_line, static_cast<int16_t>(relaid.next_line - 1));
    extend_layout(static_cast<int16_t>(cursor.top_line + text_window.text_rows + 1));
    bool moved = cursor_line_moved(old_start);
    if (cursor.cursor_col == 0) redraw_relaid_lines(relaid);
    // An inserted lead byte can take the CR after it as its second byte and
    // so join two lines: a row at the end of the document may be left over.
    clear_lost_rows(relaid, old_line_count);
    // The character left of the cursor changed: as after an edit at column
    // 0, the display line above may have taken it up.
    if (redraw_cursor_row) redraw_after_column_zero_edit(REDRAW_FROM_LINE_ABOVE);

    if (moved) {
        place_cursor_at(static_cast<uint16_t>(at + length));
    } else {
        cursor.cursor_col = static_cast<int16_t>(cursor.cursor_col + count_bytes_as_chars(data, length));
        int16_t here = line_table.line_chars[cursor.cursor_line];
        if (cursor.cursor_col >= here) {
            cursor.cursor_col = static_cast<int16_t>(cursor.cursor_col - here);
            cursor_down();
        }
    }
    record_show_cursor();
}

void insert_text(const char* s) { insert_bytes(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); }

void delete_chars(int16_t count) {
    if (count <= 0) return;
    const uint8_t* text = text_buffer.text;
    const uint16_t length = text_buffer.text_length;
    const uint16_t end = static_cast<uint16_t>(length - 2);
    const uint16_t at = cursor.cursor_offset;
    uint32_t bytes = 0;
    for (int16_t k = 0; k < count && at + bytes < length; ++k) {
        uint32_t p = at + bytes;
        uint8_t b = text[p];
        if (is_sjis_lead(b)) {
            // A lone lead byte just before the terminating CR is one byte:
            // that CR is not its second byte but the end of the text.
            bytes += p + 1 == end ? 1 : 2;
        } else if (b == CR && p + 1 < length && text[p + 1] == LF) {
            bytes += 2;
        } else {
            bytes += 1;
        }
    }
    delete_bytes(bytes);
}

void delete_bytes(uint32_t bytes) {
    const uint16_t length = text_buffer.text_length;
    const uint16_t end = static_cast<uint16_t>(length - 2);
    const uint16_t at = cursor.cursor_offset;
    // The terminating CR LF is never deleted.
    if (at + bytes > end) return;

    record_hide_cursor();
    uint8_t* writable = text_buffer.text;
    record_edit(at, writable + at, static_cast<uint16_t>(bytes), 0);
    std::memmove(writable + at, writable + at + bytes, length - (at + bytes));
    text_buffer.text_length = static_cast<uint16_t>(length - bytes);
    editor_flags.modified = 1;

    uint16_t old_start = line_table.line_start[cursor.cursor_line];
    const int16_t old_line_count = line_table.line_count;
    RelayoutEnd relaid = relayout_from_cursor(-static_cast<int32_t>(bytes), at, cursor.cursor_col == 0);
    record_lines_laid_out(relaid.first_line, static_cast<int16_t>(relaid.next_line - 1));
    extend_layout(static_cast<int16_t>(cursor.top_line + text_window.text_rows + 1));
    bool moved = cursor_line_moved(old_start);
    // A deleted tab may let the line above take up characters.
    if (cursor.cursor_col == 0) redraw_relaid_lines(relaid);
    clear_lost_rows(relaid, old_line_count);
    if (moved) place_cursor_at(at);
    record_show_cursor();
}

// Copies the cursor's display line (with its line end, if it has one) into
// the clipboard, found by moving the cursor as the keys do; a cut then
// removes it and leaves the cursor at column 0 of what followed it.
void cut_line(int copy_only) {
    line_end();
    cursor_right();
    uint16_t line_after = cursor_byte_offset();
    record_hide_cursor();
    step_left();
    record_show_cursor();
    line_home();
    uint16_t line_begin = cursor_byte_offset();

    uint16_t length = line_after > line_begin ? static_cast<uint16_t>(line_after - line_begin) : 0;
    // A display line is at most 59 bytes; anything else is not copied.
    if (length >= CLIPBOARD_SIZE) length = 0;
    clipboard_length = length;
    std::memcpy(line_clipboard, text_buffer.text + line_begin, length);
    line_clipboard[length] = 0;
    if (copy_only == 1 || length == 0) return;

    uint16_t old_start = line_table.line_start[cursor.cursor_line];
    uint8_t* text = text_buffer.text;
    record_edit(line_begin, text + line_begin, length, 0);
    std::memmove(text + line_begin, text + line_after, text_buffer.text_length - line_after);
    text_buffer.text_length = static_cast<uint16_t>(text_buffer.text_length - length);
    // From the line above the top row: with the cut on the top row, the text
    // that moves up can change where that line ends (a tab that did not fit).
    line_table.layout_valid_to = layout_from_line();
    editor_flags.modified = 1;
    extend_layout(static_cast<int16_t>(cursor.top_line + text_window.text_rows + 1));
    record_hide_cursor();
    bool moved = cursor_line_moved(old_start);
    record_lines_laid_out(layout_from_line(), line_table.layout_valid_to);
    record_redraw_rows(moved ? REDRAW_FROM_LINE_ABOVE : REDRAW_FROM_CURSOR_LINE);
    if (moved) place_cursor_at(line_begin);
    record_show_cursor();
}

void paste_line() {
    if (clipboard_length == 0) return;
    line_home();
    insert_bytes(line_clipboard, clipboard_length);
}
