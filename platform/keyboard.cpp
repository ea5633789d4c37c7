// The keyboard as the BIOS and the console give it; the front end supplies
// the keys and shows the screen before each wait.
#include "platform/platform.h"
#include "platform/private/front_end.h"

bool reading_console_key = false;

BiosKey bios_read_key() {
    front_end_present();
    reading_console_key = false;
    return front_end_read_key();
}

uint8_t console_read_key() {
    front_end_present();
    reading_console_key = true;
    uint8_t ascii = front_end_read_key().ascii;
    reading_console_key = false;
    return ascii;
}

void flush_type_ahead() { front_end_flush(); }
