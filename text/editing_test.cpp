#include <gtest/gtest.h>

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
