// Text store: the text buffer and its layout into display lines, the cursor
// and the view, the editing operations and the clipboard, the document file.
#pragma once

#include <cstdint>

#include "shell/shell.h"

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

bool is_sjis_lead(uint8_t byte);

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
void extend_layout(int16_t last_needed);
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

int16_t cursor_pixel_x();
void update_cursor_position();
void set_cursor(int16_t col, int16_t line);
void step_right();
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

// ---- Editing ---------------------------------------------------------------

constexpr int CLIPBOARD_SIZE = 80;
extern uint8_t line_clipboard[CLIPBOARD_SIZE];
extern uint16_t clipboard_length;

void insert_text(const char* s);
void delete_chars(int16_t count);
void show_limit_message();
void cut_line(int copy_only);
void paste_line();

// ---- Document file ---------------------------------------------------------

extern char document_path[DOCUMENT_PATH_SIZE];
// True once a save has failed in this run: quitting without saving then
// still leaves the emergency copy.
extern bool save_failed;

int resolve_document_path();
int can_open(const char* path);
void new_document();
void load_document();
// Writes the document; on failure the file is left as it was, the status
// row says why, and false is returned so that the caller keeps editing.
bool save_document();

// Empties the buffer state, line table, cursor and clipboard (for tests).
void reset_text_store();
