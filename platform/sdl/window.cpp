// The window front end. Not written yet: no window is opened.
#include "platform/sdl/window.h"

bool window_open() { return false; }
void window_close() {}
void window_present() {}
BiosKey window_read_key() { return {0x3D, 0}; }
void window_flush() {}
