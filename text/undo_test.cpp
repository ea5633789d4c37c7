#include <gtest/gtest.h>

#include <string>

#include "text/text.h"
#include "text/text_test_helpers.h"

namespace {

void type_step(const char* s) {
    begin_undo_step(UndoRun::other);
    insert_text(s);
}

int console_reads = 0;
void count_console_reads(bool console) { console_reads += console ? 1 : 0; }

void undo_times(int n) {
    for (int i = 0; i < n; ++i) undo_change();
}

TEST(Undo, AFullHistoryDropsItsOldestSteps) {
    // More steps than the history holds: the first ones can no longer be
    // taken back, and the text as opened is out of reach (modified).
    start_document("");
    const int extra = 5;
    for (int i = 0; i < UNDO_STEP_CAPACITY + extra; ++i) type_step("a");
    undo_times(UNDO_STEP_CAPACITY + extra);
    EXPECT_EQ(content(), times(extra, "a"));
    EXPECT_EQ(editor_flags.modified, 1);
    for (int i = 0; i < UNDO_STEP_CAPACITY; ++i) redo_change();
    EXPECT_EQ(content(), times(UNDO_STEP_CAPACITY + extra, "a"));

    // More bytes than it holds: 15000 typed, deleted, and typed again.
    start_document("");
    type_step(times(15000, "a").c_str());
    begin_undo_step(UndoRun::other);
    move_cursor_to(0);
    delete_bytes(15000);
    type_step(times(15000, "b").c_str());
    undo_times(3);
    EXPECT_EQ(content(), times(15000, "a"));
    EXPECT_EQ(editor_flags.modified, 1);
    expect_consistent("after the undos");
}

TEST(Undo, NeverReachesPastTheOpenedTextAndIsCleanThere) {
    start_document("xy");
    type_step("a");
    undo_times(3);
    EXPECT_EQ(content(), "xy");
    EXPECT_EQ(editor_flags.modified, 0);
    start_document("other");
    undo_change();
    redo_change();
    EXPECT_EQ(content(), "other");
    EXPECT_EQ(editor_flags.modified, 0);
}

// Changes far down a long text and at its top, taken back, and made again:
// the cursor goes back to it, the view follows, and the layout is laid out
// only as far as the change, not to the end of the text.
TEST(Undo, AChangeOutOfViewIsTakenBackWhereItWas) {
    start_document(numbered_lines(900));
    for (int i = 0; i < 300; ++i) cursor_down();
    show_text_change();
    const uint16_t at = cursor.cursor_offset;
    type_step("xyz");
    text_top();
    show_text_change();
    // A change at the top leaves the layout laid out only about the window.
    type_step("top");
    show_text_change();
    undo_times(2);
    EXPECT_EQ(content(), numbered_lines(900));
    EXPECT_EQ(cursor.cursor_offset, at);
    EXPECT_EQ(cursor.cursor_line, 300);
    EXPECT_LT(line_table.line_count, 400);
    expect_consistent("taken back");
    expect_screen_matches_full_redraw("taken back");
    text_top();
    show_text_change();
    redo_change();
    EXPECT_EQ(content().substr(at, 4), "xyzl");
    EXPECT_EQ(cursor.cursor_offset, at + 3);
    expect_consistent("made again");
    expect_screen_matches_full_redraw("made again");
}

// Redo puts back a step into the text it was taken from; should that text
// have grown meanwhile, the step is refused whole with the limit message.
TEST(Undo, ARedoThatNoLongerFitsIsRefusedWithTheLimitMessage) {
    start_document(times(15999, "a"));
    type_step("b");
    undo_change();
    // One byte more behind the history's back.
    uint8_t* text = text_buffer.text;
    text[15999] = 'c';
    text[16000] = CR;
    text[16001] = LF;
    text_buffer.text_length = 16002;
    line_table.layout_valid_to = 0;
    extend_layout(LAST_LINE_INDEX);
    queue_keys("x");
    console_reads = 0;
    headless_set_key_hook(count_console_reads);
    redo_change();
    show_text_change();
    headless_set_key_hook(nullptr);
    EXPECT_EQ(console_reads, 1) << "the limit message waits for a key";
    EXPECT_EQ(content(), times(15999, "a") + "c");
}

}  // namespace
