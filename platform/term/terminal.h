// The terminal front end.
#pragma once

#include "platform/platform.h"

// Takes over the terminal on standard input and output; false when there is none.
bool terminal_open();
void terminal_close();
// Gives the terminal back from a signal handler (async-signal-safe).
void terminal_give_back_now();
void terminal_present();
// The display is about to move cells of a row (front_end_cells_moving).
void terminal_cells_moving(int row, int column, int end_column, int shift);
BiosKey terminal_read_key();
void terminal_flush();
