// The keyboard as the BIOS and the console give it; the front end supplies
// the keys and shows the screen before each wait.
#include "platform/platform.h"
#include "platform/private/front_end.h"

BiosKey bios_read_key() {
    front_end_present();
    return front_end_read_key();
}

uint8_t console_read_key() {
    front_end_present();
    return front_end_read_key().ascii;
}

void flush_type_ahead() { front_end_flush(); }
