// The history of changes behind undo and redo: steps and their bytes in fixed
// arrays, the oldest first, how many of them are done, and the text as it was
// last saved or opened.
#include <cstring>

#include "text/text.h"

namespace {

struct UndoStep {
    uint32_t bytes_at;   // where its bytes begin in UndoHistory::bytes
    uint16_t offset;     // where in the text the bytes were inserted or removed
    uint16_t length;     // how many
    bool insertion;      // inserted (else removed)
    bool cursor_behind;  // taken back, the cursor goes behind the bytes (Backspace)
};

struct UndoHistory {
    UndoStep steps[UNDO_STEP_CAPACITY];
    uint16_t count;                  // steps held
    uint16_t done;                   // steps done; those after them can be made again
    uint8_t bytes[UNDO_BYTES_SIZE];  // the steps' bytes, one after the other
    uint32_t bytes_used;
    uint8_t saved_text[MAX_TEXT_BYTES];  // the text as last saved or opened
    uint16_t saved_length;
    UndoRun run;    // the kind of key that made the last step
    bool open;      // the next change of the same run may join the last step
    bool applying;  // undo or redo is changing the text: nothing is noted
};
UndoHistory history = {};

uint32_t bytes_end(uint16_t count) {
    return count == 0 ? 0 : history.steps[count - 1].bytes_at + history.steps[count - 1].length;
}

// A new change: the steps taken back can no longer be made again.
void drop_undone_steps() {
    if (history.done == history.count) return;
    history.count = history.done;
    history.bytes_used = bytes_end(history.count);
}

void drop_all_steps() {
    history.count = 0;
    history.done = 0;
    history.bytes_used = 0;
    history.open = false;
}

void drop_oldest_step() {
    uint32_t freed = history.steps[0].length;
    std::memmove(history.steps, history.steps + 1, (history.count - 1) * sizeof(UndoStep));
    --history.count;
    --history.done;
    std::memmove(history.bytes, history.bytes + freed, history.bytes_used - freed);
    history.bytes_used -= freed;
    for (uint16_t i = 0; i < history.count; ++i) history.steps[i].bytes_at -= freed;
}

// Makes room for needed more bytes (and a step when new_step), dropping the
// oldest steps, but never the one that the bytes join (keep_last).
void make_room(uint32_t needed, bool new_step, bool keep_last) {
    const uint16_t keep = keep_last ? 1 : 0;
    while (history.count > keep && (history.bytes_used + needed > UNDO_BYTES_SIZE ||
                                    (new_step && history.count >= UNDO_STEP_CAPACITY)))
        drop_oldest_step();
}

// Whether the change joins the last step: made by the same run of keys, kept
// open, and right next to it the way the run goes (typing on behind it,
// Backspace in front of it, Delete at the same place).
bool joins_last_step(uint16_t offset, uint16_t length, bool insertion) {
    if (!history.open || history.count == 0) return false;
    const UndoStep& last = history.steps[history.count - 1];
    if (last.insertion != insertion) return false;
    switch (history.run) {
        case UndoRun::typing:
            return insertion && offset == last.offset + last.length;
        case UndoRun::backspace:
            return !insertion && offset + length == last.offset;
        case UndoRun::deleting:
            return !insertion && offset == last.offset;
        case UndoRun::other:
            break;
    }
    return false;
}

void note_step(uint16_t offset, const uint8_t* data, uint16_t length, bool insertion) {
    drop_undone_steps();
    const bool joins = joins_last_step(offset, length, insertion);
    make_room(length, !joins, joins);
    if (history.bytes_used + length > UNDO_BYTES_SIZE) {
        // Cannot happen with two texts' room; if it did, nothing before this
        // change could be undone any more.
        drop_all_steps();
        return;
    }
    if (joins) {
        UndoStep& last = history.steps[history.count - 1];
        uint8_t* at = history.bytes + last.bytes_at;
        if (history.run == UndoRun::backspace) {
            // Deleted before the last step's bytes: they go in front.
            std::memmove(at + length, at, last.length);
            std::memcpy(at, data, length);
            last.offset = offset;
        } else {
            std::memcpy(at + last.length, data, length);
        }
        last.length = static_cast<uint16_t>(last.length + length);
    } else {
        UndoStep& step = history.steps[history.count++];
        step = {history.bytes_used, offset, length, insertion,
                !insertion && history.run == UndoRun::backspace};
        std::memcpy(history.bytes + step.bytes_at, data, length);
        history.done = history.count;
    }
    history.bytes_used += length;
    history.open = history.run != UndoRun::other;
}

// Takes out (remove) or puts back the step's bytes at its offset, with the
// cursor there first; false when the text does not allow it.
bool apply(const UndoStep& step, bool remove) {
    const uint8_t* bytes = history.bytes + step.bytes_at;
    const uint16_t content = static_cast<uint16_t>(text_buffer.text_length - 2);
    if (step.offset > content) return false;
    if (remove && (step.offset + step.length > content ||
                   std::memcmp(text_buffer.text + step.offset, bytes, step.length) != 0))
        return false;
    move_cursor_to(step.offset);
    if (cursor.cursor_offset != step.offset) return false;
    const uint16_t before = text_buffer.text_length;
    history.applying = true;
    if (remove)
        delete_bytes(step.length);
    else
        insert_bytes(bytes, step.length);
    history.applying = false;
    // insert_bytes refuses what does not fit, with the limit message.
    return text_buffer.text_length != before;
}

// The document is unmodified exactly when its text is the one last saved or
// opened, however undo and redo got there.
void finish(uint16_t cursor_offset) {
    move_cursor_to(cursor_offset);
    const uint16_t length = static_cast<uint16_t>(text_buffer.text_length - 2);
    const bool saved =
        length == history.saved_length && std::memcmp(text_buffer.text, history.saved_text, length) == 0;
    editor_flags.modified = saved ? 0 : 1;
    history.open = false;
}

}  // namespace

void begin_undo_step(UndoRun run) {
    if (run != history.run || run == UndoRun::other) history.open = false;
    history.run = run;
}

void note_edit(uint16_t offset, const uint8_t* removed_from, uint16_t removed, uint16_t inserted) {
    if (history.applying) return;
    if (removed > 0) note_step(offset, removed_from, removed, false);
    if (inserted > 0) note_step(offset, text_buffer.text + offset, inserted, true);
}

void note_saved() {
    const bool have_text = text_buffer.text != nullptr && text_buffer.text_length >= 2;
    history.saved_length = have_text ? static_cast<uint16_t>(text_buffer.text_length - 2) : 0;
    if (history.saved_length > 0) std::memcpy(history.saved_text, text_buffer.text, history.saved_length);
    history.open = false;
}

void forget_undo_history() {
    drop_all_steps();
    history.applying = false;
    history.run = UndoRun::other;
    note_saved();
}

void undo_change() {
    if (history.done == 0) return;
    const UndoStep step = history.steps[history.done - 1];
    if (!apply(step, step.insertion)) return;
    --history.done;
    finish(step.cursor_behind ? static_cast<uint16_t>(step.offset + step.length) : step.offset);
}

void redo_change() {
    if (history.done == history.count) return;
    const UndoStep step = history.steps[history.done];
    if (!apply(step, !step.insertion)) return;
    ++history.done;
    finish(step.insertion ? static_cast<uint16_t>(step.offset + step.length) : step.offset);
}
