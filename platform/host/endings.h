// How the terminal and window programs end when the user did not ask them
// to: signals, a lost terminal, a lost display.
#pragma once

// Handles every signal whose default action ends the process: the emergency
// copy is written, the screen given back and the copy named on standard
// error. Signals from outside then end the program with 128 + the signal
// number; the crash signals end it as the signal itself would.
void install_ending_handlers();

// The screen has gone under the editor (the terminal hung up, the display
// connection was lost): the copy, whatever can still be given back, the
// line naming the copy, and the end with 128 + SIGHUP, as after a hang-up.
// Safe in a signal handler and in Xlib's I/O error handler.
[[noreturn]] void end_after_lost_screen();
