// The window front end (SDL2). It is built as a module of its own,
// miv-window.so, which the program loads only when a display is reachable:
// without one, neither SDL nor the libraries it pulls in are loaded.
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

// What the module hands the program: its operations, from the one function
// it exports under WINDOW_MODULE_ENTRY.
struct WindowFrontEnd {
    bool (*open)();
    void (*close)();
    void (*leave)();
    void (*present)();
    BiosKey (*read_key)();
    void (*flush)();
};
constexpr const char* WINDOW_MODULE_NAME = "miv-window.so";
constexpr const char* WINDOW_MODULE_ENTRY = "miv_window_front_end";
using WindowModuleEntry = const WindowFrontEnd* (*)();
