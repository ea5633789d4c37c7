// Text store: the text buffer and its layout into display lines, the cursor
// and the view, the editing operations and the clipboard, the document file.
// It neither draws nor asks: what the screen must do after an operation, and
// what must be shown or asked, it writes into the change record below, which
// the caller hands to the display (show_text_change).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Editor flags ----------------------------------------------------------

// The text store sets and clears `modified`; the shell switches the other two.
struct EditorFlags {
    int16_t kana_mode;  // 1: letters go to the romaji composer (F10)
    int16_t learning;   // 1: learned candidate order is written to jisyo.dic (F4)
    int16_t modified;   // 1: the document differs from its file
};
extern EditorFlags editor_flags;

// ---- Text window -----------------------------------------------------------

// The pixel geometry by which display lines are laid out and the cursor is
// placed: the same in every build. The display's ScreenGeometry (screen) takes
// these values and adds the build's own (top_margin, glyph_height).
struct TextWindow {
    int16_t full_width_advance;  // x advance of a two-byte character
    int16_t half_width_advance;  // x advance of a one-byte character
    int16_t row_height;          // scan lines per screen row
    int16_t text_rows;           // text rows; the status row is row text_rows
    int16_t left_margin;         // x of the first text pixel
    int16_t text_width;          // pixel width of a display line
    int16_t cursor_y_origin;     // added to the cursor's y
};
inline constexpr TextWindow text_window = {16, 8, 16, 7, 8, 464, 0};
constexpr int16_t TAB_PITCH = 64;

// ---- Text buffer -----------------------------------------------------------

constexpr uint16_t TEXT_BUFFER_SIZE = 16384;
constexpr uint16_t MAX_TEXT_BYTES = 16000;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t TAB = 0x09;

struct TextBuffer {
    uint8_t* text;         // TEXT_BUFFER_SIZE bytes, reserved at start-up
    uint16_t text_length;  // bytes in use, including the terminating CR LF
};
extern TextBuffer text_buffer;

// 0x81 to 0x9F and 0xE0 to 0xFC: with bit 5 flipped the two ranges become
// the one range 0xA1 to 0xDC, so a lead byte is told by one comparison.
constexpr bool is_sjis_lead(uint8_t byte) { return static_cast<uint8_t>((byte ^ 0x20) - 0xA1) < 0x3C; }

// Whether the eight bytes at p are all from 0x20 to 0x7F: eight half-width
// characters, none of them a lead byte, a CR or a tab. Runs of them are the
// common case, which the layout and the rows take a word at a time.
inline bool eight_plain_bytes(const uint8_t* p) {
    constexpr uint64_t ONES = 0x0101010101010101;
    uint64_t w = 0;
    std::memcpy(&w, p, 8);
    // A byte below 0x20 borrows into its top bit when 0x20 is taken from it.
    return (((w - 0x20 * ONES) | w) & (0x80 * ONES)) == 0;
}

// ---- Line table ------------------------------------------------------------

constexpr int LINE_TABLE_SIZE = 1026;
constexpr int16_t LAST_LINE_INDEX = 1024;

struct LineTable {
    uint16_t line_start[LINE_TABLE_SIZE];  // offset where display line i begins
    uint8_t line_chars[LINE_TABLE_SIZE];   // characters of display line i
    int16_t line_count;                    // last laid-out line + 1
    int16_t layout_valid_to;               // last line whose start is current
};
extern LineTable line_table;

struct LineLayout {
    uint16_t next_start;  // where the next display line begins
    uint8_t char_count;   // characters of this display line
};

LineLayout layout_line(uint16_t start);
// A display line of as many half-width characters as fit, none of them a
// tab, a lead byte or a CR, has this many characters (layout_near_full_run).
constexpr uint8_t FULL_RUN = (text_window.text_width - 1) / text_window.half_width_advance;
LineLayout layout_near_full_run(uint16_t start, uint16_t run, uint16_t run_end);
void extend_layout(int16_t last_needed);
void lay_out_lines_from(int16_t line, uint16_t start, int16_t last_needed);
void set_text_length(uint16_t content_length);
void clear_text();
uint16_t count_chars(const char* s);
uint16_t cursor_byte_offset();

// ---- Cursor and view -------------------------------------------------------

struct CursorState {
    int16_t cursor_line;     // display line of the cursor
    int16_t cursor_col;      // character column within it
    int16_t top_line;        // display line shown in row 0
    int16_t cursor_x;        // pixels from left_margin to the cursor character
    int16_t cursor_y;        // pixels from top_margin to the cursor row
    uint16_t cursor_offset;  // byte offset of the character at the cursor
};
extern CursorState cursor;

void update_cursor_position();
void set_cursor(int16_t col, int16_t line);
void step_left();
void cursor_right();
void cursor_left();
void cursor_up();
void cursor_down();
void page_up();
void page_down();
void line_home();
void line_end();
void text_top();
void text_end();
// Puts the cursor on the character at offset, a character boundary the
// layout reaches, scrolling the view as little as shows it (no bar handling;
// the layout is extended only as far as the view needs).
void place_cursor_at(uint16_t offset);
// The same for any offset within reach of the cursor, with the bar hidden
// and shown: the layout is extended first as far as the offset.
void move_cursor_to(uint16_t offset);

// ---- Change record ---------------------------------------------------------
// Every operation above and below that changes the text, the cursor or the
// view appends to text_change, in order, the steps the screen must take, and
// notes the edit it made. The caller hands the record to the display
// (show_text_change), which takes the steps and empties it; until then the
// steps of several operations queue up in order. Undo reads `edit`, a front
// end the row steps (which rows scroll, which are drawn from which pixel on,
// which are blanked). A record that runs out of room says so, and the display
// then draws the whole window afresh.

enum RedrawMode : int16_t {
    REDRAW_ALL = 0,
    REDRAW_FROM_CURSOR_LINE = 1,
    REDRAW_FROM_LINE_ABOVE = 2,
};

enum class ScreenStepKind : uint8_t {
    hide_cursor,    // the cursor bar goes (hide_cursor; hides nest)
    show_cursor,    // ... and comes back at x, y (show_cursor)
    draw_row,       // text[offset, offset + length) into row; left of pixel x the row stays
    clear_row,      // row blanked
    redraw_rows,    // redraw_rows(mode) with the view at top_line and the cursor on cursor_line
    scroll_up,      // the text rows move up one row (scroll_text_area 1)
    scroll_down,    // ... and down one row (scroll_text_area 0)
    status,         // the record's status text into the status row
    limit_message,  // the buffer-full message, until a key is pressed
};

struct ScreenStep {
    ScreenStepKind kind;
    int16_t row;      // screen row (draw_row, clear_row)
    int16_t x;        // cursor_x for show_cursor; for draw_row the cursor's x on its row, else 0
    int16_t y;        // cursor_y for show_cursor
    uint16_t offset;  // draw_row: the bytes drawn
    uint16_t length;
    int16_t top_line;  // redraw_rows: the view and the cursor as they were
    int16_t cursor_line;
    int16_t mode;  // redraw_rows: a RedrawMode
};

// One change of the text: length bytes removed at offset, then inserted
// bytes put there (text[offset, offset + inserted) after the change).
struct TextEdit {
    uint16_t offset;
    uint16_t removed;
    uint16_t inserted;
    int16_t first_line;  // display lines laid out again, first ...
    int16_t last_line;   // ... and last
};

constexpr int SCREEN_STEP_CAPACITY = 64;  // a cut, the longest operation, takes about 24
constexpr int STATUS_TEXT_SIZE = 128;
constexpr int REMOVED_BYTES_SIZE = 80;  // a display line and more

struct TextChange {
    ScreenStep steps[SCREEN_STEP_CAPACITY];
    uint16_t step_count;
    bool overflowed;  // steps were left out: draw everything
    bool edited;      // edit holds the last change of the text
    TextEdit edit;
    uint8_t removed_bytes[REMOVED_BYTES_SIZE];  // the bytes edit removed, when they fit
    char status[STATUS_TEXT_SIZE];              // for the status step, NUL-terminated Shift-JIS
};
extern TextChange text_change;

// Empties the record (the display does so after taking its steps).
void clear_text_change();

// ---- Editing ---------------------------------------------------------------

constexpr int CLIPBOARD_SIZE = 80;
extern uint8_t line_clipboard[CLIPBOARD_SIZE];
extern uint16_t clipboard_length;

void insert_text(const char* s);
// Inserts size bytes at the cursor, NUL bytes included, as insert_text does.
void insert_bytes(const uint8_t* data, size_t size);
void delete_chars(int16_t count);
// Deletes the bytes at the cursor as delete_chars deletes characters.
void delete_bytes(uint32_t bytes);
void cut_line(int copy_only);
void paste_line();

// ---- Undo and redo -----------------------------------------------------------
// Every change of the text is kept in a history of fixed size, reserved with
// the program, so that Ctrl+Z takes it back and Ctrl+Y makes it again. A
// step is what a user thinks of as one change; the key loop says which kind
// of key makes the next change, and a run of typed characters, of Backspace
// or of Delete keys is one step. When the history is full its oldest steps
// go; it never reaches back past the opening of the document.

constexpr int UNDO_STEP_CAPACITY = 1000;
// Two whole texts: the step being made always fits behind the last one.
constexpr uint32_t UNDO_BYTES_SIZE = 2 * MAX_TEXT_BYTES + 4096;

enum class UndoRun : uint8_t {
    other,      // every change is a step of its own
    typing,     // characters inserted one after the other join one step
    backspace,  // characters deleted before the cursor, one after the other
    deleting,   // characters deleted at the cursor, one after the other
};

// The next change is made by a key of this kind: it joins the step before
// when that was made by a key of the same kind, just before, and next to it.
void begin_undo_step(UndoRun run);
// Notes a change of the text at offset (called by the editing operations
// before removed bytes go and after inserted ones are in).
void note_edit(uint16_t offset, const uint8_t* removed_from, uint16_t removed, uint16_t inserted);
// The text was saved: it is unmodified again whenever undo or redo bring
// back this text.
void note_saved();
// A new text (opened or made): nothing before it can be undone.
void forget_undo_history();
// Take back the last step, or make the last one taken back again; the cursor
// goes to where it was and the view follows. Nothing happens when there is
// none, and a step that would take the text past MAX_TEXT_BYTES is refused
// with the limit message.
void undo_change();
void redo_change();

// ---- Search ----------------------------------------------------------------

// The first place at or after from (a character boundary) where the length
// bytes of pattern stand as whole characters within the cursor's reach,
// looking on from the start of the text when there is none (wrapped then
// true); -1 when there is none at all.
int32_t find_text(const uint8_t* pattern, uint16_t length, uint16_t from, bool& wrapped);
// Where the character after the one at offset begins (the end of the text
// at most).
uint16_t next_char_offset(uint16_t offset);

// ---- Document file ---------------------------------------------------------

// Host paths may be long; the old limit of 79 characters does not apply.
constexpr int DOCUMENT_PATH_SIZE = 4096;
// The longest name of one file or directory that Linux file systems take.
constexpr int MAX_NAME_BYTES = 255;
constexpr int DOCUMENT_NAME_SIZE = MAX_NAME_BYTES + 1;

// The document's names: the command line sets the first two, and
// resolve_document_path the file that is read and saved.
extern char argument_path[DOCUMENT_PATH_SIZE];  // the file name as given
extern char document_name[DOCUMENT_NAME_SIZE];  // its last part, shown in messages
extern char document_path[DOCUMENT_PATH_SIZE];  // the host file of the document
// True once a save has failed in this run: quitting without saving then
// still leaves the emergency copy.
extern bool save_failed;

int resolve_document_path();
void new_document();
void load_document();
// What a save came to. On failure the file is left as it was and the change
// record's status step says why. The other two say what must be asked
// first; nothing was written, and the caller saves again with leave given:
// rest_lost, the file's part beyond the held text could not be kept and a
// save would lose it; changed_on_disk, another program changed or replaced
// the file since it was read.
enum class SaveResult { saved, failed, rest_lost, changed_on_disk };
constexpr uint8_t SAVE_WITHOUT_REST = 1;       // the user lets the save lose the rest
constexpr uint8_t SAVE_OVER_CHANGED_FILE = 2;  // ... write over the changed file
SaveResult save_document(uint8_t leave = 0);
// Notes in the change record (a status step) that the last save in place
// could not remove its copy of the old bytes, which then stays beside the
// document.
void note_old_copy_left();

// ---- Document form ---------------------------------------------------------
// The text is held as Shift-JIS with CR LF; the file may instead be UTF-8
// (with or without a byte order mark) and may end its lines with LF alone.
// The form is learnt when the file is read and given back when it is
// written, so a document opened and saved unchanged keeps every byte.

constexpr uint16_t GETA_MARK = 0x81AC;  // 〓, for a character that has no code
// The most bytes held text becomes in a file: three for each held byte (a
// half-width katakana in UTF-8), and a byte order mark.
constexpr uint32_t MAX_FILE_BYTES = 3 * MAX_TEXT_BYTES + 3;

struct DocumentForm {
    bool utf8;              // the file is UTF-8 (and holds more than ASCII)
    bool byte_order_mark;   // ... with a byte order mark in front
    bool lf_line_ends;      // every line of the file ends with LF alone
    uint8_t forms_seen;     // bit k: ambiguous code k (〜, ‖, −, ¢, £, ¬) was in the file
    uint8_t windows_forms;  // bit k: ... as the character Windows files use (～, ∥, －, ￠, ￡, ￢)
};
extern DocumentForm document_form;
// A UTF-8 document holds a character without a Shift-JIS code (é, €, —, an
// emoji) under a code of the user-defined area (0xF040 to 0xF9FC), one for
// each distinct character, and writes the character back; the screen shows
// it (the terminal as itself, the window as a marker). Pasted text takes
// codes the same way. Starts a document's form afresh and forgets them.
void reset_document_form();

struct HeldText {
    uint32_t file_used;     // bytes of the file the held text stands for
    uint16_t held_length;   // bytes held
    uint32_t refused;       // a character that cannot be held (0: none), so nothing is
    uint32_t refused_line;  // its line, counted from 1
};

// Learns the form of the file's first length bytes (whole_file: the file
// ends there) into document_form and converts them into held text, whole
// characters only, at most capacity bytes. A UTF-8 file is taken when it is
// valid UTF-8 and holds a character outside ASCII; LF line ends when the
// file has an LF and no CR.
HeldText read_document_form(const uint8_t* file, uint32_t length, bool whole_file, uint8_t* text,
                            uint16_t capacity);
// Writes length bytes of held text in the form of document_form into out,
// at most size bytes (MAX_FILE_BYTES is always enough), and returns the bytes
// the whole text takes (more than size when it did not fit). A held
// character that has no Unicode character is written as 〓. Allocates
// nothing, uses no library converter and touches nothing but out, so it may
// be called from a signal handler (for an emergency copy in the document's
// own form).
uint32_t write_document_form(const uint8_t* text, uint32_t length, uint8_t* out, uint32_t size);
// Pasted UTF-8 as held text: CR LF, CR and LF become CR LF, every character
// without a code (in a UTF-8 document: every byte that is not UTF-8, and NUL)
// becomes 〓 and is counted in replaced. Returns the bytes held, or capacity + 1 when they
// would not fit in capacity bytes.
uint32_t held_text_of_utf8(const uint8_t* utf8, uint32_t length, uint8_t* out, uint32_t capacity,
                           uint16_t& replaced);
// Reads a file on from what read_document_form saw, in pieces: whether all of
// it is valid UTF-8 with a character outside ASCII. The file's first part may
// be ASCII only and so tell nothing.
struct Utf8Scan {
    uint8_t partial[4];  // a character cut off by the end of the last piece
    uint8_t partial_length;
    bool valid;         // no byte so far breaks UTF-8
    bool beyond_ascii;  // a character outside ASCII was met
};
void scan_utf8(Utf8Scan& scan, const uint8_t* piece, uint32_t length, bool last);

// The form in a few letters for the open message ("UTF-8 LF"); "" for
// Shift-JIS with CR LF.
const char* document_form_label();

// Empties the buffer state, line table, cursor, clipboard and the
// document's names (for tests).
void reset_text_store();
