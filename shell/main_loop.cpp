// The key loop and its bindings. (Being written.)
#include "platform/platform.h"
#include "shell/shell.h"

void main_loop() {}
void handle_char_key(uint8_t) {}
void read_key(uint8_t& scan, uint8_t& ascii) {
    BiosKey key = bios_read_key();
    scan = key.scan;
    ascii = key.ascii;
}
void flush_keyboard() { flush_type_ahead(); }
void show_help() {}
void show_text_size() {}
