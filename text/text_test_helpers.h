// What the text-store tests share: a buffer to edit, documents made from
// strings, an independent layout to compare the line table with, and the
// checks every state of the text store must pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

// A full-width character, n copies of a string, and n short numbered lines.
inline const std::string A = "\x82\xa0";

inline std::string times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

inline std::string numbered_lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "line" + std::to_string(i) + "\r\n";
    return out;
}

inline uint8_t test_text_storage[TEXT_BUFFER_SIZE];

// Starts every subsystem the text store touches afresh, with content as the
// document (as load_document leaves it, without drawing or the file).
inline void start_document(const std::string& content) {
    headless_reset();
    reset_editor();
    text_buffer.text = test_text_storage;
    std::memset(test_text_storage, 0xEE, sizeof test_text_storage);
    std::memcpy(test_text_storage, content.data(), content.size());
    set_text_length(static_cast<uint16_t>(content.size()));
    set_cursor(0, 0);
    redraw_rows(REDRAW_ALL);
}

// The document without its terminating CR LF.
inline std::string content() {
    return std::string(reinterpret_cast<const char*>(text_buffer.text), text_buffer.text_length - 2);
}

// Keys for console_read_key (the limit message waits for one).
inline void queue_keys(const std::string& script) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script(script, items, error)) << error;
    headless_set_script(items);
}

// BackSpace as the key loop does it.
inline void backspace() {
    if (cursor.cursor_line == 0 && cursor.cursor_col == 0) return;
    step_left();
    delete_chars(1);
}

struct Line {
    uint16_t start;
    uint8_t chars;
};

// The display lines of the whole text by the layout rules, written out on
// their own (not through layout_line), up to display line 1024; the last one
// with its extra count, then the entry after it (start and count 0).
inline std::vector<Line> fresh_layout() {
    const uint8_t* t = text_buffer.text;
    const int length = text_buffer.text_length;
    std::vector<Line> lines;
    int p = 0;
    while (lines.size() <= static_cast<size_t>(LAST_LINE_INDEX)) {
        int start = p, x = 0, count = 0;
        while (p < length) {
            uint8_t b = t[p];
            if (is_sjis_lead(b)) {
                if (x + 16 > 464) break;
                x += 16, p += 2;
            } else if (b == CR) {
                p += (p + 1 < length && t[p + 1] == LF) ? 2 : 1;
                ++count;
                break;
            } else if (b == TAB) {
                int stop = (x / 64 + 1) * 64;
                if (stop >= 464 - 16) break;
                x = stop, ++p;
            } else {
                if (x + 8 >= 464) break;
                x += 8, ++p;
            }
            ++count;
            if (x >= 464) break;
        }
        bool last = p >= length;
        lines.push_back({static_cast<uint16_t>(start), static_cast<uint8_t>(count + (last ? 1 : 0))});
        if (last) break;
    }
    lines.push_back({static_cast<uint16_t>(p), 0});
    return lines;
}

// The buffer, cursor and line-table invariants: the terminator is in place,
// the content within its limit, the cursor on the screen and on a character
// boundary before the terminator, and the table, from the line above the top
// row to the line after the bottom one, as a fresh layout gives it.
inline void expect_consistent(const std::string& where) {
    SCOPED_TRACE(where);
    const uint8_t* t = text_buffer.text;
    const uint16_t length = text_buffer.text_length;
    ASSERT_GE(length, 2);
    ASSERT_LE(length, MAX_TEXT_BYTES + 2);
    ASSERT_EQ(t[length - 2], CR);
    ASSERT_EQ(t[length - 1], LF);

    const CursorState& c = cursor;
    EXPECT_GE(c.top_line, 0);
    EXPECT_LE(c.top_line, c.cursor_line);
    EXPECT_LT(c.cursor_line, c.top_line + screen.text_rows);
    EXPECT_LT(c.cursor_line, line_table.line_count);
    EXPECT_GE(c.cursor_col, 0);
    EXPECT_LT(c.cursor_offset, length - 1);
    // A character boundary, or the terminating CR just after a lone lead byte.
    bool boundary = c.cursor_offset == length - 2;
    for (int p = 0; p < length && !boundary;) {
        if (p == c.cursor_offset) boundary = true;
        p += (is_sjis_lead(t[p]) || (t[p] == CR && p + 1 < length && t[p + 1] == LF)) ? 2 : 1;
    }
    EXPECT_TRUE(boundary) << "cursor_offset " << c.cursor_offset;
    EXPECT_EQ(c.cursor_offset, cursor_byte_offset());

    std::vector<Line> lines = fresh_layout();
    int last_line = static_cast<int>(lines.size()) - 2;
    ASSERT_GE(line_table.line_count - 1, std::min(last_line, c.top_line + screen.text_rows));
    int from = std::max(0, c.top_line - 1);
    int to = std::min(last_line, c.top_line + screen.text_rows);
    for (int i = from; i <= to; ++i) {
        SCOPED_TRACE("display line " + std::to_string(i));
        EXPECT_EQ(line_table.line_start[i], lines[i].start);
        EXPECT_EQ(line_table.line_chars[i], lines[i].chars);
    }
    if (to == last_line && line_table.line_count - 1 == last_line) {
        EXPECT_EQ(line_table.line_start[to + 1], lines[to + 1].start);
        EXPECT_EQ(line_table.line_chars[to + 1], 0);
    }
}

// The text rows show what a full redraw on a cleared screen draws: the
// partial redraws and one-row scrolls left nothing stale. (The full redraw
// then stays, with the status row blank.) Without the clearing the redraw
// would draw only what the rows' records say they lack. Only the band the
// rows blank is compared, and not the last pixel column of every 8-pixel
// cell: the cursor bar stands there, and erasing it also clears that column
// of the character before it.
inline void expect_screen_matches_full_redraw(const std::string& where) {
    SCOPED_TRACE(where);
    show_text_change();  // what the text store left the display to draw
    std::vector<uint8_t> before(video_memory(), video_memory() + VIDEO_MEMORY_SIZE);
    clear_screen();
    redraw_rows(REDRAW_ALL);
    const uint8_t* after = video_memory();
    int last_scan_line = screen.text_rows * screen.row_height + (screen.top_margin == 3 ? 1 : -1);
    for (int y = 0; y <= last_scan_line; ++y) {
        int offset = (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES;
        for (int b = 0; b * 8 < screen.right_edge; ++b) {
            if ((before[offset + b] & 0xFE) == (after[offset + b] & 0xFE)) continue;
            ADD_FAILURE() << "scan line " << y << ", x " << b * 8 << " differs from a full redraw";
            return;
        }
    }
}
