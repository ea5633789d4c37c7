// The text buffer and its layout into display lines.
#include <cstring>

#include "text/text.h"

EditorFlags editor_flags = {1, 1, 0};
TextBuffer text_buffer = {};
LineTable line_table = {};

// Lays out one display line from start; the next line begins at the offset
// returned. A full-width character may end exactly on the right limit, a
// half-width one must end before it, and a tab stop must lie before the
// limit less one full-width advance.
LineLayout layout_line(uint16_t start) {
    const uint8_t* text = text_buffer.text;
    const uint16_t length = text_buffer.text_length;
    const uint16_t margin = static_cast<uint16_t>(text_window.left_margin);
    const uint16_t limit = static_cast<uint16_t>(text_window.left_margin + text_window.text_width);
    uint16_t x = margin;
    uint8_t count = 0;
    uint16_t p = start;
    while (x < limit && p < length) {
        uint8_t b = text[p];
        if (is_sjis_lead(b)) {
            x = static_cast<uint16_t>(x + text_window.full_width_advance);
            if (x > limit) break;
            p = static_cast<uint16_t>(p + 2);
            ++count;
        } else if (b == CR) {
            ++count;
            ++p;
            if (p < length && text[p] == LF) ++p;
            break;
        } else if (b == TAB) {
            x = static_cast<uint16_t>(margin + ((x - margin) & ~uint16_t{TAB_PITCH - 1}) + TAB_PITCH);
            if (x >= limit - text_window.full_width_advance) break;
            ++p;
            ++count;
        } else {
            x = static_cast<uint16_t>(x + text_window.half_width_advance);
            if (x >= limit) break;
            ++p;
            ++count;
        }
    }
    return {p, count};
}

// Lays out display lines from the last current one on, as far as last_needed.
// Where the text ends, the line after the last one gets the end marker: its
// start is text_length and its count 0. Where the text goes on past display
// line LAST_LINE_INDEX, the entry after that line still gets the line's end
// (with count 0), so that line is drawn with exactly its own bytes and no
// entry the renderer reads is ever stale; the rest of the text is not shown.
void extend_layout(int16_t last_needed) {
    LineTable& t = line_table;
    if (t.layout_valid_to >= last_needed) return;
    int16_t i = t.layout_valid_to < 0 ? 0 : t.layout_valid_to;
    uint16_t p = t.line_start[i];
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
