// What each front end (headless, terminal, window) provides to the shared
// platform code. Exactly one front end is linked into a program.
#pragma once

#include "platform/platform.h"

// Opens the screen; false when this front end cannot show one here.
bool front_end_open();
// Gives the terminal back as it was found, or takes the window away; the
// program ends after it.
void front_end_close();
// Gives the terminal back from a signal handler: only async-signal-safe
// calls. A window needs nothing: it goes with the process.
void front_end_give_back_now();
// Shows what video memory holds now; called before every wait for a key.
void front_end_present();
// Cells column ... end_column - 1 of screen row `row` are about to move by
// shift cells (move_cells): a front end that shows characters may move them
// the same way instead of writing them again. A front end that shows pixels
// ignores it.
void front_end_cells_moving(int row, int column, int end_column, int shift);
// Blocks until a key is pressed and returns it.
BiosKey front_end_read_key();
// Drops every key already typed.
void front_end_flush();
// Ends the process (the headless front end lets a test harness catch it).
[[noreturn]] void front_end_exit(int status);

// The most of a paste that is kept; a longer one is taken as too long.
constexpr size_t PASTED_TEXT_LIMIT = 65536;
// Keeps a paste's UTF-8 text (at most PASTED_TEXT_LIMIT + 1 bytes of it tell
// that it is too long) for take_pasted_text; the front end then hands out
// KEY_PASTE.
void set_pasted_text(const char* text, size_t length);

// True while the key being read is for the console (a prompt's answer, the
// key that ends the help screen or a message), false for the key loop's reads.
extern bool reading_console_key;
