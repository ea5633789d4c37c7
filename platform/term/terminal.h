// The terminal front end.
#pragma once

#include "platform/platform.h"

// Takes over the terminal on standard input and output; false when there is none.
bool terminal_open();
void terminal_close();
// Gives the terminal back from a signal handler (async-signal-safe).
void terminal_give_back_now();
void terminal_present();
BiosKey terminal_read_key();
void terminal_flush();
