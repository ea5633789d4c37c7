// The keyboard as the BIOS and the console give it; the front end supplies
// the keys and shows the screen before each wait.
#include <csignal>
#include <cstring>

#include "platform/platform.h"
#include "platform/private/emergency.h"
#include "platform/private/front_end.h"

namespace {

// The text of the paste that KEY_PASTE stands for. A paste that comes while a
// prompt waits for its answer is held until the next read of the key loop;
// pastes that come meanwhile are joined to it, in the order they came.
struct PasteStore {
    char text[PASTED_TEXT_LIMIT + 1];  // one byte past the limit tells that it is too long
    size_t length;
    bool held;  // the next bios_read_key gives KEY_PASTE without waiting
};
PasteStore paste_store = {};

}  // namespace

bool reading_console_key = false;
volatile sig_atomic_t waiting_for_key = 0;
volatile sig_atomic_t deferred_ending = 0;

namespace {

// Between the editor's commands: an ending held back during the last one is
// given again now that the text is whole, and ends the program here. A
// prompt's answer is never a paste: one that comes then is held for later.
BiosKey wait_for_key(bool console) {
    waiting_for_key = 1;
    if (deferred_ending != 0) raise(deferred_ending);
    BiosKey key = KEY_PASTE;
    if (console || !paste_store.held) {
        for (;;) {
            front_end_present();
            reading_console_key = console;
            key = front_end_read_key();
            reading_console_key = false;
            if (!console || key != KEY_PASTE) break;
            paste_store.held = true;
        }
    }
    if (key == KEY_PASTE) paste_store.held = false;
    waiting_for_key = 0;
    return key;
}

}  // namespace

BiosKey bios_read_key() { return wait_for_key(false); }

uint8_t console_read_key() { return wait_for_key(true).ascii; }

// Discards every key waiting in the keyboard buffer.
static void flush_type_ahead() { front_end_flush(); }

void read_key(uint8_t& scan, uint8_t& ascii) {
    BiosKey key = bios_read_key();
    scan = key.scan;
    ascii = key.ascii;
}

void flush_keyboard() { flush_type_ahead(); }

void put_back_paste() { paste_store.held = true; }

void set_pasted_text(const char* text, size_t length) {
    size_t at = paste_store.held ? paste_store.length : 0;
    size_t room = sizeof paste_store.text - at;
    size_t copied = length < room ? length : room;
    std::memcpy(paste_store.text + at, text, copied);
    paste_store.length = at + copied;
}

size_t take_pasted_text(uint8_t* buffer, size_t size) {
    size_t length = paste_store.length;
    if (length <= size) std::memcpy(buffer, paste_store.text, length);
    paste_store.length = 0;
    return length <= size ? length : size + 1;
}
