// SDL key presses turned into the (scan, ascii) pairs of a PC keyboard, as the
// BIOS read-key function 0 hands them out. Pure functions: no display needed.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

#include "platform/platform.h"

// Where the user's layout puts the shifted symbols of the main block. SDL 2
// tells only the unshifted character of a key, so the shifted one is taken
// from the arrangement that matches the layout.
enum class KeyArrangement {
    us,        // ANSI/ISO: Shift+2 is @
    japanese,  // JIS 106/109: Shift+2 is ", @ has its own key
};

// The arrangement of a layout, from the unshifted keys that key_of reports
// (SDL_GetKeyFromScancode in the program).
KeyArrangement arrangement_of_layout(SDL_Keycode (*key_of)(SDL_Scancode));

// The pair for one key press: scancode is the physical key, keycode the
// character the layout puts on it unshifted (SDL_Keysym.sym), modifiers the
// SDL_Keymod state at the press. False for presses the BIOS gives nothing for:
// a modifier alone, F11 and F12, Ctrl+Up, Alt+Enter, a key whose character
// is not ASCII, and the like.
bool bios_key_for(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers, KeyArrangement arrangement,
                  BiosKey& key);

// Alt held down while digits are typed on the keypad gives the character of
// that decimal code (modulo 256) once Alt is let go, scan code 0.
struct AltEntry {
    bool active = false;  // at least one digit typed since Alt went down
    unsigned value = 0;   // the code so far, kept to a byte as the BIOS does
};

// Takes a keypad digit pressed with Alt held; false for any other press,
// which also abandons an entry under way.
bool alt_entry_key_down(AltEntry& entry, SDL_Scancode scancode, uint16_t modifiers);
// Ends an entry when Alt is let go; true with the key when digits were typed.
bool alt_entry_alt_up(AltEntry& entry, BiosKey& key);
