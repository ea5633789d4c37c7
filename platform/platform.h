// The machine as the editor sees it: a 640x200 one-bit screen in CGA layout,
// a BIOS-style keyboard, DOS-style files, fixed memory blocks and the process.
// Every other folder reaches the host only through these functions.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Display ---------------------------------------------------------------

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 200;
constexpr int VIDEO_MEMORY_SIZE = 16384;
constexpr int VIDEO_BANK_OFFSET = 0x2000;  // odd scan lines start here
constexpr int VIDEO_LINE_BYTES = 80;

// Switches to the graphics mode; false when no front end can show a screen.
bool enter_graphics_mode();
// Returns to the mode found at start-up (the terminal or window is given back).
void restore_start_mode();
void clear_screen();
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

// Tells the screen reader which character a glyph bitmap stands for, so that
// a text front end can show real characters for what video memory holds.
// jis is a JIS X 0208 code (row * 256 + cell); record is glyph_height rows of
// two bytes.
void note_glyph_shape(uint16_t jis, const uint8_t* record, int glyph_height);

// ---- Keyboard --------------------------------------------------------------

struct BiosKey {
    uint8_t scan;   // PC scan code
    uint8_t ascii;  // character code, 0 for keys without one
};

// Waits for a key press and takes it out of the keyboard buffer.
BiosKey bios_read_key();
// Waits for one key and gives its character code, without echo.
uint8_t console_read_key();
// Discards every key waiting in the keyboard buffer.
void flush_type_ahead();

// ---- Files -----------------------------------------------------------------
// Paths are DOS paths: "X:\dir\name". The drive of the program's own path
// stands for the directory of the running executable, C: for the user's data
// directory, and a path without a drive is a host path written with "\".

struct PlatformFile;

bool file_exists(const char* path);
// Modes: "r", "rb", "wb", "rb+" (an existing file, read and written in place).
PlatformFile* file_open(const char* path, const char* mode);
// Whole records read or written.
size_t file_read(PlatformFile* file, void* buffer, size_t record_size, size_t record_count);
size_t file_write(PlatformFile* file, const void* buffer, size_t record_size, size_t record_count);
bool file_seek(PlatformFile* file, uint32_t offset);
// Hands everything written so far to the host, so that it survives the
// process being killed; false when that fails.
bool file_flush(PlatformFile* file);
void file_close(PlatformFile* file);
void file_remove(const char* path);

enum class ReplaceResult { ok, open_error, write_error };
// Puts exactly length bytes at path, or leaves the old file exactly as it was.
// The bytes go to a temporary file beside the target, are flushed to disk and
// renamed over it; the old file's permissions are kept and a symbolic link is
// followed, so the link stays and its target is replaced.
ReplaceResult file_replace(const char* path, const void* data, uint32_t length);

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

// The editor's entry point, called by the host with DOS-form arguments:
// argv[0] is "A:\<program name>", where drive A: is the program's directory.
int miv_main(int argc, char** argv);
