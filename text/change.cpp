// The change record: what the text store's operations leave the display to
// draw and the shell to show or ask.
#include "text/private/change.h"

#include <cstdio>
#include <cstring>

#include "text/text.h"

TextChange text_change = {};

namespace {

// Full, the record keeps what it has and says that more was left out.
ScreenStep* add_step(ScreenStepKind kind) {
    if (text_change.step_count >= SCREEN_STEP_CAPACITY) {
        text_change.overflowed = true;
        return nullptr;
    }
    ScreenStep* step = &text_change.steps[text_change.step_count++];
    *step = {};
    step->kind = kind;
    return step;
}

}  // namespace

void clear_text_change() {
    text_change.step_count = 0;
    text_change.overflowed = false;
    text_change.edited = false;
    text_change.edit = {};
    text_change.status[0] = '\0';
}

void record_hide_cursor() { add_step(ScreenStepKind::hide_cursor); }

void record_show_cursor() {
    update_cursor_position();
    if (ScreenStep* step = add_step(ScreenStepKind::show_cursor)) {
        step->x = cursor.cursor_x;
        step->y = cursor.cursor_y;
    }
}

void record_draw_line(int16_t line, int16_t row) {
    uint16_t start = line_table.line_start[line];
    record_draw_row(start, static_cast<uint16_t>(line_table.line_start[line + 1] - start), row, 0);
}

// The cursor's x is taken now: the row is drawn as the cursor stands at this
// step, not where later steps move it.
void record_draw_row(uint16_t offset, uint16_t length, int16_t row, int16_t from_cursor) {
    ScreenStep* step = add_step(ScreenStepKind::draw_row);
    if (step == nullptr) return;
    step->row = row;
    step->offset = offset;
    step->length = length;
    bool cursor_row = row == cursor.cursor_line - cursor.top_line;
    step->x = cursor_row && from_cursor == 1 ? cursor.cursor_x : 0;
}

void record_clear_row(int16_t row) {
    if (ScreenStep* step = add_step(ScreenStepKind::clear_row)) step->row = row;
}

void record_redraw_rows(int16_t mode) {
    extend_layout(static_cast<int16_t>(cursor.top_line + text_window.text_rows + 1));
    ScreenStep* step = add_step(ScreenStepKind::redraw_rows);
    if (step == nullptr) return;
    step->mode = mode;
    step->top_line = cursor.top_line;
    step->cursor_line = cursor.cursor_line;
}

void record_scroll_text_area(int16_t direction) {
    if (direction == 0) add_step(ScreenStepKind::scroll_down);
    if (direction == 1) add_step(ScreenStepKind::scroll_up);
}

void record_status(const char* text) {
    std::snprintf(text_change.status, sizeof text_change.status, "%s", text);
    add_step(ScreenStepKind::status);
}

void record_limit_message() { add_step(ScreenStepKind::limit_message); }

// Undo keeps the same edit in its history.
void record_edit(uint16_t offset, const uint8_t* removed_from, uint16_t removed, uint16_t inserted) {
    note_edit(offset, removed_from, removed, inserted);
    text_change.edited = true;
    text_change.edit = {offset, removed, inserted, 0, 0};
    if (removed > 0 && removed <= REMOVED_BYTES_SIZE)
        std::memcpy(text_change.removed_bytes, removed_from, removed);
}

void record_lines_laid_out(int16_t first_line, int16_t last_line) {
    text_change.edit.first_line = first_line;
    text_change.edit.last_line = last_line;
}
