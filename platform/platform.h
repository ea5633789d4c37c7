// The machine as the editor sees it: a 640x200 one-bit screen in CGA layout,
// a BIOS-style keyboard, DOS-style files, fixed memory blocks and the process.
// Every other folder reaches the host only through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Display ---------------------------------------------------------------

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 200;
constexpr int VIDEO_MEMORY_SIZE = 16384;
constexpr int VIDEO_BANK_OFFSET = 0x2000;  // odd scan lines start here
constexpr int VIDEO_LINE_BYTES = 80;
// Where scan line y starts in video memory: even lines in the first bank,
// odd ones in the second.
constexpr int scan_line_offset(int y) { return (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES; }

// Switches to the graphics mode; false when no front end can show a screen.
bool enter_graphics_mode();
void clear_screen();
// Clears the screen and returns to the mode found at start-up: what every
// ending does once the graphics mode is on.
void restore_video();
// 0 is the background; 1 and anything above it draw the foreground.
void set_colour(int colour);
void fill_rectangle(int x1, int y1, int x2, int y2);
void move_to(int x, int y);
// Draws from the point of move_to to (x, y), both ends included.
void line_to(int x, int y);
// Text grid of 8x8 cells, both counted from 1.
void set_text_position(int row, int column);
// Draws each character of s with the built-in 8x8 font at the text position.
void output_text(const char* s);
// The 16,384 bytes of video memory: the same pixels the operations above draw.
uint8_t* video_memory();

// The display tells the screen which character each 8-pixel cell holds, so
// that a text front end shows the document's own characters instead of
// guessing them from pixels. Called after the pixels are in place.
// A glyph 16 pixels wide and glyph_height scan lines high now stands with its
// top left pixel at (x, y): jis is its JIS X 0208 code (row * 256 + cell), or
// the Shift-JIS code itself for the lead bytes from 0xF0 on.
void note_glyph_drawn(uint16_t jis, int x, int y, int glyph_height);
// The characters a document holds under codes of the user-defined area
// (lead bytes 0xF0 to 0xF9), by user_area_index (platform/code_table.h), 0 for a
// code that holds none: such a code is a character on the screen, not a
// blank. The table is the text store's, fixed for the run.
void note_user_area_characters(const uint32_t* characters);
// The character a user-defined code holds, 0 for none.
uint32_t user_area_character(uint16_t sjis);
// The character each ambiguous code (CODE_TABLE_AMBIGUOUS) stands for in the
// document, as a save writes it (〜 or ～), by its place in that table; 0
// where the screen shows Windows' form, as for a Shift-JIS document. The
// table is the text store's.
void note_ambiguous_characters(const uint16_t* characters);
// The character the screen shows for ambiguous code k.
uint16_t ambiguous_character(int k);
// Scan lines first_line ... first_line + line_count - 1 of video memory were
// moved by shift scan lines (down when positive).
void note_video_moved(int first_line, int line_count, int shift);
// The pixels x1 ... x2, y1 ... y2 were written straight into video memory.
void note_video_written(int x1, int y1, int x2, int y2);
// Moves the pixels of the 8x16 cells column ... end_column - 1 of screen row
// `row` (its 16 scan lines) by shift cells, right when positive, with the
// characters they hold: the display's way of showing text that only moved
// within a row. The cells they leave keep their pixels until drawn over, and
// nothing moves past the screen's edges. The front end is told the move.
void move_cells(int row, int column, int end_column, int shift);
// How often the screen was cleared (clear_screen): what relies on the screen
// still showing what was drawn checks that it was not cleared since.
uint32_t screen_clear_count();

// ---- Reading the screen back as characters ----------------------------------
// What the terminal front end shows, and what tests and tools read back.

constexpr int SCREEN_ROWS = 8;      // seven text rows and the status row
constexpr int SCREEN_COLUMNS = 60;  // 8-pixel columns up to the right edge

struct ScreenCell {
    enum Kind : uint8_t { blank, half_width, full_width, full_width_tail, unknown } kind;
    uint16_t code;  // the byte for half_width, the JIS code for full_width
};

// What row r of the editor's window shows, one cell per 8-pixel column
// (column c covers x = 8c ... 8c + 7). A full-width character takes its cell
// and the next, marked full_width_tail. The cursor bar is not part of any cell.
// Cells hold what the display recorded drawing there; only a cell whose
// pixels came from elsewhere is recognised from its pixels.
void read_screen_row(int row, ScreenCell cells[SCREEN_COLUMNS]);

// The text cell the cursor bar stands in front of, or false when none shows.
bool cursor_cell(int& row, int& column);

// Row r as UTF-8 text, trailing blanks left out: full-width characters as
// themselves, the end-of-paragraph mark as U+25C2, half-width katakana as
// U+FF61 and on, anything unreadable as "?".
std::string screen_row_utf8(int row);
// The status row (the last) so, without the blanks before and after its text:
// what the tests and the measuring tools read the editor's messages and
// compositions from.
std::string status_row_utf8();
// One cell as UTF-8, as screen_row_utf8 writes it ("" for a full_width_tail).
std::string screen_cell_utf8(const ScreenCell& cell);
// Whether what a cell's code stands for depends on the document (a
// user-defined code, an ambiguous one), so that it may not be kept by code.
bool is_document_dependent_code(uint16_t code);

// ---- Keyboard --------------------------------------------------------------

struct BiosKey {
    uint8_t scan;   // PC scan code
    uint8_t ascii;  // character code, 0 for keys without one
};
constexpr bool operator==(BiosKey a, BiosKey b) { return a.scan == b.scan && a.ascii == b.ascii; }
constexpr bool operator!=(BiosKey a, BiosKey b) { return !(a == b); }

// The pairs a PC keyboard gives for the keys the editor and its front ends
// name. The grey keys and the function keys have no character code.
constexpr BiosKey KEY_ESC = {0x01, 0x1B};
constexpr BiosKey KEY_BACKSPACE = {0x0E, 0x08};
constexpr BiosKey KEY_TAB = {0x0F, 0x09};
constexpr BiosKey KEY_SHIFT_TAB = {0x0F, 0x00};
constexpr BiosKey KEY_ENTER = {0x1C, 0x0D};
constexpr BiosKey KEY_SPACE = {0x39, 0x20};
constexpr BiosKey KEY_HOME = {0x47, 0};
constexpr BiosKey KEY_UP = {0x48, 0};
constexpr BiosKey KEY_PGUP = {0x49, 0};
constexpr BiosKey KEY_LEFT = {0x4B, 0};
constexpr BiosKey KEY_RIGHT = {0x4D, 0};
constexpr BiosKey KEY_END = {0x4F, 0};
constexpr BiosKey KEY_DOWN = {0x50, 0};
constexpr BiosKey KEY_PGDN = {0x51, 0};
constexpr BiosKey KEY_INSERT = {0x52, 0};
constexpr BiosKey KEY_DELETE = {0x53, 0};
// Ctrl with a grey key; Ctrl+Up, Ctrl+Down, Ctrl+Insert and Ctrl+Delete
// give nothing to the read the editor uses.
constexpr BiosKey KEY_CTRL_LEFT = {0x73, 0};
constexpr BiosKey KEY_CTRL_RIGHT = {0x74, 0};
constexpr BiosKey KEY_CTRL_END = {0x75, 0};
constexpr BiosKey KEY_CTRL_PGDN = {0x76, 0};
constexpr BiosKey KEY_CTRL_HOME = {0x77, 0};
constexpr BiosKey KEY_CTRL_PGUP = {0x84, 0};
// The grey keys of the cursor pad (and the keypad's keys, which are them with
// Num Lock off), as both front ends hand them out: the plain pair and the scan
// with Ctrl, 0 where the read drops the Ctrl form. Alt gives nothing for any.
struct GreyKey {
    BiosKey plain;
    uint8_t ctrl_scan;
};
constexpr GreyKey GREY_HOME = {KEY_HOME, KEY_CTRL_HOME.scan};
constexpr GreyKey GREY_UP = {KEY_UP, 0};
constexpr GreyKey GREY_PGUP = {KEY_PGUP, KEY_CTRL_PGUP.scan};
constexpr GreyKey GREY_LEFT = {KEY_LEFT, KEY_CTRL_LEFT.scan};
constexpr GreyKey GREY_RIGHT = {KEY_RIGHT, KEY_CTRL_RIGHT.scan};
constexpr GreyKey GREY_END = {KEY_END, KEY_CTRL_END.scan};
constexpr GreyKey GREY_DOWN = {KEY_DOWN, 0};
constexpr GreyKey GREY_PGDN = {KEY_PGDN, KEY_CTRL_PGDN.scan};
constexpr GreyKey GREY_INSERT = {KEY_INSERT, 0};
constexpr GreyKey GREY_DELETE = {KEY_DELETE, 0};
// The pair a grey key gives with the modifiers held; false where it gives none.
constexpr bool grey_key_pair(const GreyKey& key, bool ctrl, bool alt, BiosKey& pair) {
    if (alt || (ctrl && key.ctrl_scan == 0)) return false;
    pair = ctrl ? BiosKey{key.ctrl_scan, 0} : key.plain;
    return true;
}
// Ctrl+Enter and Ctrl+Backspace keep the key's scan with another code.
constexpr BiosKey KEY_CTRL_ENTER = {0x1C, 0x0A};
constexpr BiosKey KEY_CTRL_BACKSPACE = {0x0E, 0x7F};
// Alt with a key of the top row (1 ... 9, 0, -, =): the scans run up from Alt+1.
constexpr uint8_t SCAN_ALT_1 = 0x78;

// F1 to F10 alone and with Shift, Ctrl or Alt: the scans of each set run
// up from its F1 (F11 and F12 do not reach the editor).
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_SHIFT_F1 = 0x54;
constexpr uint8_t SCAN_CTRL_F1 = 0x5E;
constexpr uint8_t SCAN_ALT_F1 = 0x68;
constexpr BiosKey function_key(int n, uint8_t f1_scan = SCAN_F1) {
    return {static_cast<uint8_t>(f1_scan + n - 1), 0};
}
constexpr BiosKey KEY_F1 = function_key(1);
constexpr BiosKey KEY_F2 = function_key(2);
constexpr BiosKey KEY_F3 = function_key(3);
constexpr BiosKey KEY_F4 = function_key(4);
constexpr BiosKey KEY_F7 = function_key(7);
constexpr BiosKey KEY_F8 = function_key(8);
constexpr BiosKey KEY_F9 = function_key(9);
constexpr BiosKey KEY_F10 = function_key(10);

// The scan code of the main-block key that types ch, shifted or not (US
// layout), 0 for a character no such key types.
constexpr uint8_t scan_of_char(uint8_t ch) {
    constexpr const char* ROWS[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    constexpr uint8_t FIRST_SCAN[] = {0x02, 0x10, 0x1E, 0x2B};
    constexpr const char* SHIFTED = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
    constexpr const char* UNSHIFTED = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./";
    if (ch == ' ') return 0x39;
    if (ch == 0) return 0;
    for (int i = 0; SHIFTED[i] != '\0'; ++i)
        if (static_cast<uint8_t>(SHIFTED[i]) == ch) {
            ch = static_cast<uint8_t>(UNSHIFTED[i]);
            break;
        }
    for (int r = 0; r < 4; ++r)
        for (int i = 0; ROWS[r][i] != '\0'; ++i)
            if (static_cast<uint8_t>(ROWS[r][i]) == ch) return static_cast<uint8_t>(FIRST_SCAN[r] + i);
    return 0;
}
// Ctrl with a letter or one of @ [ \ ] ^ _: the key's scan and the control code.
constexpr BiosKey ctrl_key(char ch) {
    return {scan_of_char(static_cast<uint8_t>(ch)), static_cast<uint8_t>(ch & 0x1F)};
}

// Waits for a key press and takes it out of the keyboard buffer.
BiosKey bios_read_key();
// Waits for one key and gives its character code, without echo.
uint8_t console_read_key();
// The editor's two keyboard primitives: the key loop, the composer and the
// conversion read every key with read_key; the prompts and the messages that
// wait for a key discard what is left with flush_keyboard.
void read_key(uint8_t& scan, uint8_t& ascii);
void flush_keyboard();

// A paste (a bracketed paste in the terminal, the clipboard or the primary
// selection in the window) comes as this pair, which no key gives; its text
// is then had from take_pasted_text.
constexpr BiosKey KEY_PASTE = {0xFF, 0x00};
// Copies the UTF-8 text of the last paste into buffer and returns its
// length, or size + 1 (copying nothing) when it is longer than size bytes.
size_t take_pasted_text(uint8_t* buffer, size_t size);
// Gives KEY_PASTE again at the next bios_read_key, its text kept: for a
// paste that came where it cannot go in yet (a composition is finished first).
void put_back_paste();

// ---- Files -----------------------------------------------------------------

// A resource file's DOS path ("A:\dic\jisyo.dic") and its terminator.
constexpr int RESOURCE_PATH_SIZE = 32;
// Paths are DOS paths: "X:\dir\name". The drive of the program's own path
// stands for the directory of the running executable, C: for the user's data
// directory, and a path without a drive is a host path written with "\".

struct PlatformFile;

// Modes: "r", "rb", "rb+" (an existing file, read and written in place).
PlatformFile* file_open(const char* path, const char* mode);
// Whole records read from the position file_seek set.
size_t file_read(PlatformFile* file, void* buffer, size_t record_size, size_t record_count);
bool file_seek(PlatformFile* file, uint32_t offset);
// Writes length bytes at offset of a file opened "rb+" with one system call,
// handed to the host at once (they survive the process being killed); true
// only when every byte was written. A failed write may have written a part.
bool file_write_at(PlatformFile* file, uint32_t offset, const void* bytes, size_t length);
void file_close(PlatformFile* file);
// Closes every file still open (end_process does this before it ends).
void close_all_files();

// Whether the file is still the one its path names (not replaced or removed
// since it was opened).
bool file_still_at_path(PlatformFile* file);

// Whether the file holds exactly these bytes at offset, as it stands on the
// disk now: what an earlier read left buffered is not looked at.
bool file_holds_on_disk(PlatformFile* file, uint32_t offset, const void* bytes, size_t length);

// ---- The document file -----------------------------------------------------
// The document is looked at once, at start-up: the directory it is in is held
// open from then on (so a save still goes there after the working directory
// was renamed), a symbolic link is followed to its target then and never
// again, and the file read is remembered (device, inode, size, modification
// time) so that a save can tell whether another program changed or replaced
// it since. Each call names the document by the same path; a path not seen
// before is looked at afresh.

enum class DocumentFound {
    missing,  // nothing there (also a link whose target is missing): a new document
    file,     // a regular file that can be read
    illegal,  // a directory, device, FIFO, socket, link loop, unreadable file or one of the editor's own
};
DocumentFound document_find(const char* path);

// Reads up to capacity bytes from the start of the document (0 of an empty
// file); -1 when it cannot be opened, DOCUMENT_READ_ERROR when reading it
// fails. more tells that the file holds bytes beyond them. The
// file stays open until document_keep_rest, so that its rest comes from this
// very open.
constexpr long DOCUMENT_READ_ERROR = -2;
long document_read(const char* path, uint8_t* buffer, uint32_t capacity, bool& more);
// Reads up to capacity bytes of the file document_read opened from offset on
// (the bytes it did not give); the count, 0 at the end of the file.
long document_read_beyond(uint64_t offset, uint8_t* buffer, uint32_t capacity);
// The text held stands for the file's first offset bytes: the bytes from
// offset on are copied, from the open document_read made, into a private
// file that no other program can change, and that open is closed. Every save
// puts them back behind the text. lost: there are such bytes, but they could
// not be copied (the file could not be read, no room for the copy).
enum class RestKept { none, kept, lost };
RestKept document_keep_rest(uint32_t offset);
// Whether the file's rest was lost at the open and no save has written the
// file since: a save would then write only the held text.
bool document_rest_lost();

// True when the name now holds another file than the one read or last
// saved, or that file was changed, or (for a new document) a file has
// appeared there. A file that is gone counts as no change.
bool document_changed(const char* path);

// Whatever the answer, what was found at the name is what file_replace
// may write: a file put there after this look is not written (changed).
enum class ReplaceResult { ok, open_error, write_error, changed };
// Puts exactly length bytes, and behind them a long document's bytes beyond
// those read, at the document's place, or leaves the old file exactly as it
// was. A file that cannot be opened for writing is refused (open_error).
// Normally the bytes go to a temporary file beside the old one, are flushed
// to disk and renamed over it, with its owner, group, permissions and
// extended attributes. Where that would change the file's identity (another
// owner or group, more hard links, attributes that cannot be copied) or the
// rename is refused, the file is rewritten in place: its old bytes are first
// copied, synced, to NAME.miv-old-XXXXXX beside it (or in the user's data
// directory), and that copy is removed once the new bytes are synced.
ReplaceResult file_replace(const char* path, const void* data, uint32_t length);
// Whether the last good file_replace could not remove its copy of the old
// bytes (which then stays, NAME.miv-old-XXXXXX); asking forgets it.
bool take_old_copy_left();

// Where the font and dictionary are looked for, as lines of the usage text:
// the program's own directory first, then the user's data directory.
const char* resource_directories();

// ---- Emergency copy --------------------------------------------------------
// Every ending but the user's own answer (a signal, a lost terminal or
// display, quitting after a failed save) writes the modified document to
// NAME.save beside it, or to the first free NAME.save.N; where that directory
// cannot take it, to the same name in the user's data directory.

// Turns the held text (Shift-JIS, CR LF) into the bytes of the document's own
// form. It runs inside signal handlers: no allocation, no locks, no stdio.
// Returns the bytes put into out, or more than out_size when they do not fit.
using CopyEncoder = size_t (*)(const uint8_t* text, size_t length, uint8_t* out, size_t out_size);

// Forms the copy's paths for the document at path (a DOS path, as for
// file_open) and remembers where its text, the length in use (with the
// terminating CR LF) and the modified flag are kept, so that the copy can be
// made at any moment from then on.
void prepare_emergency_copy(const char* path, const uint8_t* text, const uint16_t* text_length,
                            uint16_t capacity, const int16_t* modified);
// The encoder for the copy; none writes the held bytes as they are.
void set_copy_encoder(CopyEncoder encoder);
// Writes the copy now when the document is modified; true when one is
// written. The line naming it goes to standard error as the process ends,
// after the screen is given back. Async-signal-safe.
bool write_emergency_copy();

// ---- Memory ----------------------------------------------------------------

// One block, reserved at start-up and never released; nullptr on failure.
void* reserve_block(uint32_t size);

// ---- Process ---------------------------------------------------------------

// Writes format to standard output with arg in place of its one %s.
void print_line(const char* format, const char* arg = nullptr);
// Closes open files, then ends the process; -1 is reported as 255.
[[noreturn]] void end_process(int status);

// The host's arguments in the DOS form the editor takes: argv[0] becomes
// "A:\<program name>" (drive A: is the program's directory) and every "/" in
// the others a backslash. The strings stay valid until the process ends.
struct DosArguments {
    int argc;
    char** argv;
};
DosArguments dos_arguments(int argc, char** argv);

// ---- Running the editor in-process -----------------------------------------
// Tests and tools that call miv_main themselves reach the platform through
// this header and platform/headless/headless.h; nothing outside platform/
// includes its private headers.

// Makes drive A: stand for another directory, so that the editor finds its
// font and dictionary there; "" goes back to the program's own directory.
void override_program_directory(const std::string& directory);
