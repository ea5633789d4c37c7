// The window front end (SDL2).
#pragma once

#include "platform/platform.h"

// Opens the window; false when no display can be opened.
bool window_open();
void window_close();
// Takes the window off the screen as the program ends; the rest goes with
// the process.
void window_leave();
void window_present();
BiosKey window_read_key();
void window_flush();
// How many pictures the window has been given since it opened: a present
// without a change on the screen adds none.
unsigned window_frames_shown();
