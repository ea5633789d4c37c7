#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "test_support.h"
#include "text/text.h"
#include "text/text_test_helpers.h"

namespace {

void repeat_right(int n) {
    for (int i = 0; i < n; ++i) cursor_right();
}

int console_reads = 0;
void count_console_reads(bool console) { console_reads += console ? 1 : 0; }

std::string clipboard() {
    return std::string(reinterpret_cast<const char*>(line_clipboard), clipboard_length);
}

}  // namespace

TEST(Editing, InsertUpToTheLimit) {
    start_document(times(15999, "a"));
    insert_text("b");
    show_text_change();
    EXPECT_EQ(text_buffer.text_length, 16002);
    EXPECT_EQ(editor_flags.modified, 1);
    EXPECT_EQ(content().substr(0, 2), "ba");
    expect_consistent("full");

    // One byte more is refused whole; the text store itself reads no key,
    // the display's limit message then waits for one from the console.
    editor_flags.modified = 0;
    queue_keys("x");
    console_reads = 0;
    headless_set_key_hook(count_console_reads);
    insert_text("c");
    EXPECT_EQ(console_reads, 0);
    ASSERT_EQ(text_change.step_count, 1);
    EXPECT_EQ(text_change.steps[0].kind, ScreenStepKind::limit_message);
    show_text_change();
    headless_set_key_hook(nullptr);
    EXPECT_EQ(console_reads, 1);
    EXPECT_EQ(text_change.step_count, 0);
    EXPECT_EQ(text_buffer.text_length, 16002);
    EXPECT_EQ(content().substr(0, 2), "ba");
    EXPECT_EQ(editor_flags.modified, 0);

    // A two-byte string one byte short of the limit is refused whole too.
    start_document(times(15999, "a"));
    queue_keys("x");
    insert_text(A.c_str());
    show_text_change();
    EXPECT_EQ(text_buffer.text_length, 16001);
    EXPECT_EQ(content(), times(15999, "a"));
    EXPECT_EQ(editor_flags.modified, 0);

    // A string longer than 16-bit lengths go is refused as well.
    start_document("x");
    queue_keys("x");
    insert_text(std::string(65537, 'a').c_str());
    show_text_change();
    EXPECT_EQ(content(), "x");
}

// Each case: a document, what is done to it, the text after and the cursor.
TEST(Editing, InsertAndDelete) {
    struct Case {
        const char* name;
        std::string content;
        std::function<void()> edit;
        std::string after;
        int16_t line, col, top;
    } cases[] = {
        {"Enter splits a line", "abcd\r\n", [] { cursor_right(), cursor_right(), insert_text("\r\n"); },
         "ab\r\ncd\r\n", 1, 0, 0},
        {"typing at the end of a full line goes onto the next one", times(57, "a") + "\r\n",
         [] { line_end(), insert_text("b"); }, times(57, "a") + "b\r\n", 1, 1, 0},
        {"a string over two more lines leaves the cursor on the next one", "x",
         [] { insert_text(times(120, "b").c_str()); }, times(120, "b") + "x", 1, 57, 0},
        {"an empty string inserts nothing but marks the document", "ab",
         [] { cursor_right(), insert_text(""); }, "ab", 0, 1, 0},
        {"BackSpace at column 0 joins the lines", "ab\r\ncd\r\n", [] { cursor_down(), backspace(); },
         "abcd\r\n", 0, 2, 0},
        {"BackSpace joins onto a continued line", times(58, "a"), [] { cursor_down(), backspace(); },
         times(57, "a"), 0, 56, 0},
        {"BackSpace at the start does nothing", "ab", [] { backspace(); }, "ab", 0, 0, 0},
        {"BackSpace deletes a full-width character", "a" + A + "b", [] { repeat_right(2), backspace(); },
         "ab", 0, 1, 0},
        {"BackSpace on the final CR deletes the character before it", "ab",
         [] { line_end(), cursor_right(), backspace(); }, "a", 0, 1, 0},
        {"BackSpace deletes a lone lead byte before the terminator", "ab\x82",
         [] { line_end(), backspace(); }, "ab", 0, 2, 0},
        {"typing behind a lone lead byte gives it its second byte", "ab\x82",
         [] { line_end(), insert_text("\xa0"); }, "ab" + A, 0, 3, 0},
        {"a lone lead byte filling its line", times(28, A) + "\x82", [] { text_end(), backspace(); },
         times(28, A), 0, 28, 0},
        {"the terminating CR LF is never deleted", "ab", [] { line_end(), delete_chars(1); }, "ab", 0, 2, 0},
        // The cursor stays where the tab was, now on the line above.
        {"deleting a tab lets the line above take up characters", times(56, "a") + "\tbc",
         [] { cursor_down(), delete_chars(1); }, times(56, "a") + "bc", 0, 56, 0},
        {"typing before a tab that did not fit", times(48, "a") + "\t",
         [] { cursor_down(), insert_text("b"), insert_text("c"); }, times(48, "a") + "bc\t", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_document(c.content);
        c.edit();
        EXPECT_EQ(content(), c.after);
        EXPECT_EQ(cursor.cursor_line, c.line);
        EXPECT_EQ(cursor.cursor_col, c.col);
        EXPECT_EQ(cursor.top_line, c.top);
        expect_consistent(c.name);
    }
}

TEST(Editing, TypingAtColumnZeroOfTheTopRowShowsTheLineAbove) {
    start_document(numbered_lines(20));
    for (int i = 0; i < 11; ++i) cursor_down();
    for (int i = 0; i < 6; ++i) cursor_up();
    ASSERT_EQ(cursor.top_line, 5);
    ASSERT_EQ(cursor.cursor_line, 5);
    insert_text("x");
    EXPECT_EQ(cursor.top_line, 4);
    EXPECT_EQ(cursor.cursor_line, 5);
    EXPECT_EQ(cursor.cursor_col, 1);
    EXPECT_EQ(cursor.cursor_y, screen.row_height);
    EXPECT_EQ(content().substr(35, 7), "xline5\r");
    expect_consistent("after typing");
    // Deleting at column 0 of the top row does the same.
    for (int i = 0; i < 1; ++i) cursor_up();
    line_home();
    ASSERT_EQ(cursor.cursor_line, cursor.top_line);
    delete_chars(1);
    EXPECT_EQ(cursor.top_line, 3);
    EXPECT_EQ(content().substr(28, 6), "ine4\r\n");
    expect_consistent("after deleting");
}

TEST(Editing, CopyCutAndPaste) {
    // Copy a middle line: text and cursor stay; paste puts it above another.
    start_document("abc\r\nxyz\r\nend");
    cursor_down();
    cut_line(1);
    EXPECT_EQ(clipboard(), "xyz\r\n");
    EXPECT_EQ(content(), "abc\r\nxyz\r\nend");
    EXPECT_EQ(cursor.cursor_line, 1);
    EXPECT_EQ(cursor.cursor_col, 0);
    EXPECT_EQ(editor_flags.modified, 0);
    cursor_down();
    cursor_right();
    paste_line();
    EXPECT_EQ(content(), "abc\r\nxyz\r\nxyz\r\nend");
    EXPECT_EQ(cursor.cursor_line, 3);
    EXPECT_EQ(cursor.cursor_col, 0);
    EXPECT_EQ(editor_flags.modified, 1);
    expect_consistent("paste");

    // Cut a middle line.
    start_document("abc\r\nxyz\r\nend");
    cursor_down();
    cut_line(0);
    EXPECT_EQ(content(), "abc\r\nend");
    EXPECT_EQ(clipboard(), "xyz\r\n");
    EXPECT_EQ(cursor.cursor_line, 1);
    EXPECT_EQ(cursor.cursor_offset, 5);
    EXPECT_EQ(editor_flags.modified, 1);
    expect_consistent("cut middle");

    // The last, non-empty line goes without the terminator.
    start_document("abc\r\nxyz");
    cursor_down();
    cut_line(0);
    EXPECT_EQ(clipboard(), "xyz");
    EXPECT_EQ(content(), "abc\r\n");
    EXPECT_EQ(cursor.cursor_line, 1);
    expect_consistent("cut last");

    // On an empty last line the line above goes.
    cut_line(0);
    EXPECT_EQ(clipboard(), "abc\r\n");
    EXPECT_EQ(content(), "");
    EXPECT_EQ(cursor.cursor_line, 0);
    expect_consistent("cut empty last");

    // In an empty document nothing is taken and the clipboard empties.
    editor_flags.modified = 0;
    cut_line(0);
    EXPECT_EQ(clipboard_length, 0);
    EXPECT_EQ(editor_flags.modified, 0);
    paste_line();
    EXPECT_EQ(editor_flags.modified, 0);

    // A continued display line has no line end: pasted, it joins the line.
    start_document(times(60, "a") + "\r\nz");
    cut_line(1);
    EXPECT_EQ(clipboard(), times(57, "a"));
    text_end();
    paste_line();
    EXPECT_EQ(content(), times(60, "a") + "\r\n" + times(57, "a") + "z");
    expect_consistent("paste continued");
}

// Copying from the bottom row scrolls the view on by one line, as the
// cursor moves there and back.
TEST(Editing, CopyOnTheBottomRowScrolls) {
    start_document(numbered_lines(20));
    for (int i = 0; i < 6; ++i) cursor_down();
    cut_line(1);
    EXPECT_EQ(clipboard(), "line6\r\n");
    EXPECT_EQ(cursor.top_line, 1);
    EXPECT_EQ(cursor.cursor_line, 6);
    expect_consistent("bottom row");
}

// A line holding NUL bytes is pasted whole.
TEST(Editing, PasteKeepsNulBytes) {
    start_document(std::string("a\0b\r\nc", 6));
    cut_line(0);
    EXPECT_EQ(clipboard_length, 5);
    paste_line();
    EXPECT_EQ(content(), std::string("a\0b\r\nc", 6));
}

// Cutting the top row's line can let the line above it take up what moves
// up (there a tab did not fit, a letter does): that line is laid out again.
TEST(Editing, CutOnTheTopRowLaysOutTheLineAbove) {
    start_document(numbered_lines(3) + times(56, "a") + "\tb\r\n" + "cd\r\n" + numbered_lines(10));
    for (int i = 0; i < 11; ++i) cursor_down();
    for (int i = 0; i < 7; ++i) cursor_up();
    ASSERT_EQ(cursor.top_line, 4);
    ASSERT_EQ(cursor.cursor_line, 4);
    cursor_right();
    cursor_right();
    cut_line(0);  // takes "\tb\r\n"
    EXPECT_EQ(clipboard(), "\tb\r\n");
    expect_consistent("cut");
}

// A cut on the bottom row scrolls first and records the row the scroll
// brings in; the cut then moves the text under that record, which is drawn
// afterwards: what lies there now (a tab and letters, wider than the 58
// bytes of kanji the row held) stops at the band's edge, and the redraw
// that follows leaves nothing right of it.
TEST(Editing, CutOnTheBottomRowLeavesNothingRightOfTheRows) {
    start_document("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n" + times(58, "\x8a\xbf") + "\t" + times(80, "a"));
    for (int i = 0; i < 6; ++i) cursor_down();
    cut_line(0);
    show_text_change();
    std::vector<uint8_t> shown(video_memory(), video_memory() + VIDEO_MEMORY_SIZE);
    clear_screen();
    redraw_rows(REDRAW_ALL);
    for (int y = 0; y < screen.text_rows * screen.row_height; ++y) {
        int offset = scan_line_offset(y);
        for (int b = screen.right_edge / 8; b < VIDEO_LINE_BYTES; ++b)
            ASSERT_EQ(shown[offset + b], video_memory()[offset + b]) << "scan line " << y << ", x " << b * 8;
    }
}

// When the line above takes up everything after a deleted tab, the
// cursor's display line is gone; the cursor goes where the tab was.
TEST(Editing, CursorStaysOnALineWhenItsLineGoes) {
    start_document(times(56, "a"));
    line_end();
    insert_text("\t");
    insert_text("b");
    EXPECT_EQ(line_table.line_count, 2);
    cursor_left();
    backspace();
    EXPECT_EQ(content(), times(56, "a") + "b");
    EXPECT_EQ(line_table.line_count, 1);
    EXPECT_EQ(cursor.cursor_line, 0);
    EXPECT_EQ(cursor.cursor_col, 56);
    EXPECT_EQ(cursor.cursor_offset, 56);
    expect_consistent("backspace");
    insert_text("c");
    EXPECT_EQ(content(), times(56, "a") + "cb");

    start_document(times(56, "a") + "\tb\r\n");
    cursor_down();
    cut_line(0);
    EXPECT_EQ(content(), times(56, "a"));
    EXPECT_EQ(cursor.cursor_line, 0);
    EXPECT_EQ(cursor.cursor_offset, 56);
    expect_consistent("cut");
}

// Typing behind a lone lead byte at the end gives it its second byte: the
// character it makes is drawn, on the cursor's line or on the line above.
TEST(Editing, TypingBehindALoneLeadByteDrawsTheCharacterItMakes) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"on the cursor's line", "ab\x82"},
        {"filling the line above", times(28, A) + "\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_document(c.content);
        // A directory of its own (in /tmp: the font's path must stay short),
        // as the builds of one glyph height may run this test side by side.
        TempDir dir("/tmp");
        std::string path = dir / "font";
        write_fixture_font(path, screen.glyph_height);
        std::strcpy(font_path, path.c_str());
        open_font();
        clear_screen();  // the rows drawn before the font had glyphs
        redraw_rows(REDRAW_ALL);
        text_end();
        insert_text("\xa0");
        EXPECT_EQ(content(), c.content.substr(0, c.content.size() - 1) + A);
        expect_consistent(c.name);
        expect_screen_matches_full_redraw(c.name);
        close_font();
    }
}

// Random edits and moves keep the buffer, the cursor and the line table
// consistent.
TEST(Editing, RandomEditsKeepTheInvariants) {
    // An ordinary document, one past the line limit, and one nearly full of
    // lead bytes.
    const std::string documents[] = {
        numbered_lines(30) + times(40, A) + "\r\n" + times(70, "q"),
        times(1030, "\r\n") + times(40, A),
        times(15990, "\x82"),
    };
    for (unsigned seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(20261220 + seed);
        const char* pieces[] = {"a", "\r\n", "\t", "\x82\xa0", "\x82", "\r", "\n", "\xb1", "xyz", "\x9f"};
        start_document(documents[seed]);
        for (int step = 0; step < 2000; ++step) {
            queue_keys("x");  // for the limit message
            int op = static_cast<int>(random() % 18);
            switch (op) {
                case 0:
                case 1:
                case 2: {
                    std::string s;
                    int n = static_cast<int>(random() % 4);
                    for (int k = 0; k < n; ++k) s += pieces[random() % std::size(pieces)];
                    if (random() % 20 == 0) s = times(static_cast<int>(random() % 150), "m");
                    insert_text(s.c_str());
                    break;
                }
                case 3:
                case 4:
                    backspace();
                    break;
                case 5:
                    delete_chars(1);
                    break;
                case 6:
                    cut_line(static_cast<int>(random() % 2));
                    break;
                case 7:
                    paste_line();
                    break;
                case 8:
                    cursor_left();
                    break;
                case 9:
                    cursor_right();
                    break;
                case 10:
                    cursor_up();
                    break;
                case 11:
                    cursor_down();
                    break;
                case 12:
                    page_up();
                    break;
                case 13:
                    page_down();
                    break;
                case 14:
                    line_home();
                    break;
                case 15:
                    line_end();
                    break;
                case 16:
                    random() % 2 ? text_top() : text_end();
                    break;
                case 17:
                    random() % 4 ? cursor_down() : backspace();
                    break;
            }
            std::string where = "step " + std::to_string(step) + " op " + std::to_string(op);
            expect_consistent(where);
            expect_screen_matches_full_redraw(where);
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

// An edit lays out again only the lines it changed and moves the rest of the
// table with the text; the table must still be what a layout of the whole
// text from scratch gives, as far as it is laid out and, laid out on, to the
// end. The paragraphs wrap over many rows, and a half-width letter in front
// of full-width ones leaves a row one full-width character short, so that
// rows end on two-byte characters and an edit moves those across row ends.
TEST(Editing, IncrementalLayoutIsALayoutFromScratch) {
    // The first row of a paragraph ends 16 pixels short, before a tab.
    const std::string paragraph = "de" + times(27, A) + "\tfg" + "a" + times(60, A) + "bc" + times(40, A) +
                                  "\t" + times(70, "q") + A + "d" + times(30, A) + "\r\n";
    const std::string document = numbered_lines(2) + paragraph + "e" + paragraph + numbered_lines(12);
    // The cursor to column col of display line line, reached from the top by
    // keys (the layout then reaches only as far as the window) or by a jump
    // (which lays out the whole text first). As in the key loop, the display
    // takes each key's change before the next key.
    auto by_keys = [](int line, int col) {
        text_top();
        show_text_change();
        for (int i = 0; i < line; ++i) cursor_down(), show_text_change();
        for (int i = 0; i < col; ++i) cursor_right(), show_text_change();
    };
    auto by_jump = [](int line, int col) {
        extend_layout(LAST_LINE_INDEX);
        move_cursor_to(line_table.line_start[line]);
        show_text_change();
        for (int i = 0; i < col; ++i) cursor_right(), show_text_change();
    };
    auto type = [](const std::string& s) {
        insert_text(s.c_str());
        show_text_change();
    };
    auto row_end = [] { return line_table.line_chars[cursor.cursor_line] - 1; };
    struct Edit {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"a tab deleted at column 0, the row above taking up letters",
         [&] { by_keys(3, 0), delete_chars(1); }},
        {"a letter at column 0 of a continued row", [&] { by_keys(4, 0), type("x"); }},
        {"a full-width character at column 0", [&] { by_jump(5, 0), type(A); }},
        {"letters typed in the middle of a row", [&] { by_keys(3, 9), type("x"), type("y"), type("z"); }},
        {"a full-width character typed before a row end", [&] { by_keys(6, 27), type(A); }},
        {"BackSpace at column 0 of a continued row", [&] { by_keys(5, 0), backspace(); }},
        {"BackSpace of a full-width character",
         [&] { by_jump(4, 3), backspace(), show_text_change(), backspace(); }},
        {"Enter in the middle of a paragraph", [&] { by_keys(4, 7), type("\r\n"); }},
        {"Enter at column 0 of a continued row", [&] { by_jump(6, 0), type("\r\n"); }},
        {"Delete of the full-width character ending a row",
         [&] { by_keys(3, 1), delete_chars(row_end()), show_text_change(), delete_chars(1); }},
        {"Delete of a paragraph's line end",
         [&] {
             by_jump(2, 0);
             for (int i = 0; i < 20 && text_buffer.text[cursor.cursor_offset] != CR; ++i)
                 cursor_down(), line_end(), step_left(), show_text_change();
             delete_chars(1);
         }},
        {"a tab typed and taken back at column 0", [&] { by_keys(5, 0), type("\t"), backspace(); }},
        {"a line copied and pasted into a paragraph",
         [&] { by_keys(1, 0), cut_line(1), show_text_change(), by_keys(5, 4), paste_line(); }},
        {"a long paste", [&] { by_jump(3, 20), type(times(120, "m") + A + A); }},
        {"the paste undone and made again",
         [] { undo_change(), show_text_change(), redo_change(), show_text_change(), undo_change(); }},
        {"a run of typing undone",
         [&] {
             by_keys(4, 5);
             begin_undo_step(UndoRun::typing);
             for (const char* s : {"p", "q", "\x82\xa0", "r"}) type(s);
             undo_change();
         }},
        {"a line cut from a paragraph", [&] { by_keys(4, 0), cut_line(0); }},
        // The window then reaches the end of the text, whose mark moves too.
        {"a letter typed near the end",
         [&] {
             extend_layout(LAST_LINE_INDEX);
             by_jump(line_table.line_count - 3, 2), type("x");
         }},
        {"a letter on the top row, scrolled into the paragraph",
         [&] {
             by_keys(12, 0);
             for (int i = 0; i < 6; ++i) cursor_up(), show_text_change();
             insert_text("x");
         }},
    };
    start_document(document);
    for (size_t k = 0; k < std::size(edits); ++k) {
        const Edit& e = edits[k];
        SCOPED_TRACE(e.name);
        begin_undo_step(UndoRun::other);
        e.edit();
        expect_consistent(e.name);
        expect_screen_matches_full_redraw(e.name);
        std::vector<Line> lines = fresh_layout();
        const int last = static_cast<int>(lines.size()) - 2;
        ASSERT_EQ(line_table.line_count, line_table.layout_valid_to + 1);
        const int laid_out = line_table.layout_valid_to == last ? last + 1 : line_table.layout_valid_to;
        for (int i = 0; i <= std::min(laid_out, last + 1); ++i) {
            SCOPED_TRACE("display line " + std::to_string(i) + ", as far as laid out");
            ASSERT_EQ(line_table.line_start[i], lines[i].start);
            ASSERT_EQ(line_table.line_chars[i], lines[i].chars);
        }
        // Every other edit starts from a layout of the whole text.
        if (k % 2 == 1) continue;
        extend_layout(LAST_LINE_INDEX);
        ASSERT_EQ(line_table.line_count - 1, last);
        for (int i = 0; i <= last + 1; ++i) {
            SCOPED_TRACE("display line " + std::to_string(i) + ", laid out to the end");
            ASSERT_EQ(line_table.line_start[i], lines[i].start);
            ASSERT_EQ(line_table.line_chars[i], lines[i].chars);
        }
    }
}

// A full run of letters that only moved with the text is laid out from its
// old place, reading only the bytes it gains: whatever those are (a tab, a
// line end, a lead byte, a half-width katakana or control byte, which lay
// out as letters do), near a row's end or start, the table is what a fresh
// layout gives, over all the rows the window shows.
TEST(Editing, FullRunsMovedByAnEditAreLaidOutAsFromScratch) {
    struct Edit {
        const char* name;
        void (*edit)();
    } edits[] = {
        {"a letter", [] { insert_text("x"); }},
        {"two letters", [] { insert_text("xy"); }},
        {"a full-width character", [] { insert_text(A.c_str()); }},
        {"Delete", [] { delete_chars(1); }},
        {"BackSpace", [] { backspace(); }},
    };
    for (const std::string odd : {"\t", "\r", "\r\n", "\x82\xa0", "\xb1", "\x01"})
        for (int at : {55, 56, 57, 58, 59, 63, 64, 65, 111, 112, 113, 114, 115, 116, 121}) {
            const std::string document = times(at, "a") + odd + times(400, "b") + "\r\n" + times(3, "c\r\n");
            for (const Edit& e : edits) {
                SCOPED_TRACE(std::string(e.name) + ", odd byte " +
                             std::to_string(static_cast<uint8_t>(odd[0])) + " at " + std::to_string(at));
                start_document(document);
                for (int i = 0; i < 8; ++i) cursor_right(), show_text_change();
                begin_undo_step(UndoRun::other);
                e.edit();
                show_text_change();
                expect_consistent(e.name);
                std::vector<Line> lines = fresh_layout();
                for (int i = 0; i <= line_table.layout_valid_to && i + 1 < static_cast<int>(lines.size());
                     ++i) {
                    ASSERT_EQ(line_table.line_start[i], lines[i].start) << "display line " << i;
                    ASSERT_EQ(line_table.line_chars[i], lines[i].chars) << "display line " << i;
                }
                if (HasFatalFailure()) return;
            }
        }
}

// An edit that takes away several lines at the end of the text, as undoing
// lines typed there does, blanks every row they were shown on.
TEST(Editing, LinesLostAtTheEndLeaveTheirRowsBlank) {
    start_document("ab");
    show_text_change();
    cursor_right();
    show_text_change();
    begin_undo_step(UndoRun::other);
    insert_text("x\r\n1\r\n2\r\n3");
    show_text_change();
    undo_change();
    EXPECT_EQ(content(), "ab");
    expect_consistent("undone");
    expect_screen_matches_full_redraw("undone");
}

// The text store draws nothing itself: the screen changes only when the
// display takes the change record, which then tells what each edit did.
TEST(Editing, ChangesAreRecordedNotDrawn) {
    start_document(numbered_lines(12));
    struct Case {
        const char* name;
        std::function<void()> before, operation;
        TextEdit edit;
        std::string removed;
    } cases[] = {
        {"a letter typed", [] { cursor_right(); }, [] { insert_text("x"); }, {1, 0, 1, 0, 0}, ""},
        {"BackSpace", [] {}, [] { backspace(); }, {1, 1, 0, 0, 0}, "x"},
        {"a line cut", [] {}, [] { cut_line(0); }, {0, 7, 0, 0, 8}, "line0\r\n"},
        // Laid out again as far as the line below the window, not to the end.
        {"a line break at column 0 of the bottom row",
         [] { repeat_right(6 * 6); },
         [] { insert_text("\r\n"); },
         {42, 0, 2, 6, 7},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        show_text_change();
        const std::vector<uint8_t> before(video_memory(), video_memory() + VIDEO_MEMORY_SIZE);
        c.operation();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), video_memory()));
        ASSERT_TRUE(text_change.edited);
        EXPECT_EQ(text_change.edit.offset, c.edit.offset);
        EXPECT_EQ(text_change.edit.removed, c.edit.removed);
        EXPECT_EQ(text_change.edit.inserted, c.edit.inserted);
        EXPECT_EQ(text_change.edit.first_line, c.edit.first_line);
        EXPECT_EQ(text_change.edit.last_line, c.edit.last_line);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text_change.removed_bytes), c.removed.size()),
                  c.removed);
        EXPECT_FALSE(text_change.overflowed);
        expect_screen_matches_full_redraw(c.name);
        EXPECT_EQ(text_change.step_count, 0);
    }
}

// A cursor move past the bottom row is one scroll and one row drawn, which
// a front end can take as such.
TEST(Editing, AScrollIsRecordedAsOne) {
    start_document(numbered_lines(12));
    show_text_change();
    for (int i = 0; i < 6; ++i) cursor_down();
    show_text_change();
    cursor_down();
    std::vector<ScreenStepKind> kinds;
    for (int k = 0; k < text_change.step_count; ++k) kinds.push_back(text_change.steps[k].kind);
    EXPECT_EQ(kinds, (std::vector<ScreenStepKind>{ScreenStepKind::hide_cursor, ScreenStepKind::scroll_up,
                                                  ScreenStepKind::draw_row, ScreenStepKind::show_cursor}));
    EXPECT_EQ(text_change.steps[2].row, 6);
    EXPECT_EQ(text_change.steps[2].offset, line_table.line_start[7]);
    EXPECT_FALSE(text_change.edited);
    expect_screen_matches_full_redraw("scrolled");
}

// Steps beyond the record's room are not lost silently: the display then
// draws the whole window and the cursor bar afresh.
TEST(Editing, ARecordOutOfRoomDrawsEverything) {
    start_document(numbered_lines(12));
    show_text_change();
    repeat_right(SCREEN_STEP_CAPACITY);
    EXPECT_TRUE(text_change.overflowed);
    show_text_change();
    EXPECT_EQ(cursor_counter, 1);
    expect_screen_matches_full_redraw("after the overflow");
}
