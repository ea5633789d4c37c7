// A web page's key presses turned into the (scan, ascii) pairs of a PC
// keyboard, as the BIOS read-key function 0 hands them out. Pure functions:
// no browser needed.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The modifier keys held at a press, as KeyboardEvent reports them.
constexpr int WEB_SHIFT = 1;
constexpr int WEB_CTRL = 2;
constexpr int WEB_ALT = 4;
constexpr int WEB_META = 8;
constexpr int WEB_KEYPAD = 16;  // the key is on the numeric keypad (location 3)

// What the page does with one press.
enum class WebKeyUse {
    key,      // the editor takes it as this pair; the browser's own meaning is suppressed
    paste,    // the browser's paste, which the page then hands on as a paste
    browser,  // nothing for the editor: the browser keeps it (F11, F12, Meta+...)
};

// The use of a press whose KeyboardEvent.key is key (UTF-8: a character, or
// a key name such as "ArrowLeft" or "F3").
WebKeyUse web_key_for(const char* key, int modifiers, BiosKey& pair);
