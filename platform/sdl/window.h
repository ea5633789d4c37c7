// The window front end (SDL2).
#pragma once

#include "platform/platform.h"

// Opens the window; false when no display can be opened.
bool window_open();
void window_close();
void window_present();
BiosKey window_read_key();
void window_flush();
