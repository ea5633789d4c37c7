// The keyboard as the BIOS and the console give it; the front end supplies
// the keys and shows the screen before each wait.
#include <csignal>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/private/emergency.h"
#include "platform/private/front_end.h"

namespace {
std::string pasted_text;
}

bool reading_console_key = false;
volatile sig_atomic_t waiting_for_key = 0;
volatile sig_atomic_t deferred_ending = 0;

namespace {

// Between the editor's commands: an ending held back during the last one is
// given again now that the text is whole, and ends the program here.
BiosKey wait_for_key(bool console) {
    waiting_for_key = 1;
    if (deferred_ending != 0) raise(deferred_ending);
    front_end_present();
    reading_console_key = console;
    BiosKey key = front_end_read_key();
    reading_console_key = false;
    waiting_for_key = 0;
    return key;
}

}  // namespace

BiosKey bios_read_key() { return wait_for_key(false); }

uint8_t console_read_key() { return wait_for_key(true).ascii; }

void flush_type_ahead() { front_end_flush(); }

void read_key(uint8_t& scan, uint8_t& ascii) {
    BiosKey key = bios_read_key();
    scan = key.scan;
    ascii = key.ascii;
}

void flush_keyboard() { flush_type_ahead(); }

void set_pasted_text(const char* text, size_t length) {
    pasted_text.assign(text, length <= PASTED_TEXT_LIMIT ? length : PASTED_TEXT_LIMIT + 1);
}

size_t take_pasted_text(uint8_t* buffer, size_t size) {
    size_t length = pasted_text.size();
    if (length <= size) std::memcpy(buffer, pasted_text.data(), length);
    pasted_text.clear();
    return length <= size ? length : size + 1;
}
