// The terminal front end. Not written yet: no terminal is taken over.
#include "platform/term/terminal.h"

bool terminal_open() { return false; }
void terminal_close() {}
void terminal_present() {}
BiosKey terminal_read_key() { return {0x3D, 0}; }
void terminal_flush() {}
