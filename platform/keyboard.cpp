// The keyboard as the BIOS and the console give it; the front end supplies
// the keys and shows the screen before each wait.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/private/front_end.h"

namespace {
std::string pasted_text;
}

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

void set_pasted_text(const char* text, size_t length) {
    pasted_text.assign(text, length <= PASTED_TEXT_LIMIT ? length : PASTED_TEXT_LIMIT + 1);
}

size_t take_pasted_text(uint8_t* buffer, size_t size) {
    size_t length = pasted_text.size();
    if (length <= size) std::memcpy(buffer, pasted_text.data(), length);
    pasted_text.clear();
    return length <= size ? length : size + 1;
}
