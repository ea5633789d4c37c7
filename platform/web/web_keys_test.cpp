/*
 * Runs a table of browser key presses through web_key_for and compares the answer with the
 * expected use and, where the editor takes the key, with the expected scan and ascii bytes. The
 * rows are independent of each other, since web_key_for keeps no state between calls, so a new
 * case needs only a new row.
 */
#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

namespace {

struct Press {
    // Must not be null, because the trace text builds a std::string from it.
    const char* key;
    // WEB_ flags joined by OR: Ctrl+Shift is 2 | 1 = 3, the number a failure then shows.
    int modifiers;
    WebKeyUse use;
    BiosKey pair;  // for WebKeyUse::key
};

// The pairs are those a PC keyboard gives the BIOS read, as the window gives them.
constexpr Press PRESSES[] = {
    {"a", 0, WebKeyUse::key, {0x1E, 'a'}},
    {"A", WEB_SHIFT, WebKeyUse::key, {0x1E, 'A'}},
    {"@", WEB_SHIFT, WebKeyUse::key, {0x03, '@'}},
    {" ", 0, WebKeyUse::key, KEY_SPACE},
    {"c", WEB_CTRL, WebKeyUse::key, ctrl_key('c')},
    {"v", WEB_CTRL, WebKeyUse::key, ctrl_key('v')},  // the editor's own: insert the copied line
    {"V", WEB_CTRL | WEB_SHIFT, WebKeyUse::paste, {}},
    {"i", WEB_CTRL, WebKeyUse::key, ctrl_key('i')},  // not Tab
    {"Tab", 0, WebKeyUse::key, KEY_TAB},
    {"Tab", WEB_SHIFT, WebKeyUse::key, KEY_SHIFT_TAB},
    {"2", WEB_CTRL, WebKeyUse::key, {0x03, 0x00}},
    {"x", WEB_ALT, WebKeyUse::key, {0x2D, 0}},
    {"1", WEB_ALT, WebKeyUse::key, {SCAN_ALT_1, 0}},
    {"=", WEB_ALT, WebKeyUse::key, {SCAN_ALT_1 + 11, 0}},
    {"F1", 0, WebKeyUse::key, KEY_F1},
    {"F10", 0, WebKeyUse::key, KEY_F10},
    {"F3", WEB_SHIFT, WebKeyUse::key, function_key(3, SCAN_SHIFT_F1)},
    {"F4", WEB_CTRL, WebKeyUse::key, function_key(4, SCAN_CTRL_F1)},
    {"F2", WEB_ALT, WebKeyUse::key, function_key(2, SCAN_ALT_F1)},
    {"F11", 0, WebKeyUse::browser, {}},
    {"F12", 0, WebKeyUse::browser, {}},
    {"Escape", 0, WebKeyUse::key, KEY_ESC},
    {"Enter", 0, WebKeyUse::key, KEY_ENTER},
    {"Enter", WEB_CTRL, WebKeyUse::key, KEY_CTRL_ENTER},
    {"Backspace", 0, WebKeyUse::key, KEY_BACKSPACE},
    {"Backspace", WEB_CTRL, WebKeyUse::key, KEY_CTRL_BACKSPACE},
    {"ArrowLeft", 0, WebKeyUse::key, KEY_LEFT},
    {"ArrowLeft", WEB_CTRL, WebKeyUse::key, KEY_CTRL_LEFT},
    {"ArrowUp", WEB_CTRL, WebKeyUse::browser, {}},
    {"Home", WEB_CTRL, WebKeyUse::key, KEY_CTRL_HOME},
    {"PageDown", 0, WebKeyUse::key, KEY_PGDN},
    {"Delete", 0, WebKeyUse::key, KEY_DELETE},
    {"Insert", 0, WebKeyUse::key, KEY_INSERT},
    {"Insert", WEB_SHIFT, WebKeyUse::paste, {}},
    {"7", WEB_KEYPAD, WebKeyUse::key, {0x47, '7'}},
    {"Home", WEB_KEYPAD, WebKeyUse::key, KEY_HOME},
    {"+", WEB_KEYPAD, WebKeyUse::key, {0x4E, '+'}},
    {"\xEF\xBD\xB1", 0, WebKeyUse::key, {0, 0xB1}},  // half-width katakana a
    {"c", WEB_META, WebKeyUse::browser, {}},          // the browser's own shortcuts
    {"Shift", WEB_SHIFT, WebKeyUse::browser, {}},
    {"\xC3\xA9", 0, WebKeyUse::browser, {}},          // outside ASCII: nothing to type
    {"e", WEB_CTRL | WEB_ALT, WebKeyUse::browser, {}},
    {"", 0, WebKeyUse::browser, {}},
};

TEST(WebKeys, PressesGiveThePairsOfAPcKeyboard) {
    for (const Press& p : PRESSES) {
        // EXPECT_EQ does not end the loop, so this text tells which row failed.
        SCOPED_TRACE(std::string(p.key) + " with modifiers " + std::to_string(p.modifiers));
        // No row writes out EE as an expected byte. Starting from zeros would hide an ascii left
        // unset in rows that expect 0, such as Ctrl+2.
        BiosKey pair = {0xEE, 0xEE};
        WebKeyUse use = web_key_for(p.key, p.modifiers, pair);
        EXPECT_EQ(use, p.use);
        // For paste and browser the pair has no meaning: katakana_key, for one, fills it before
        // Ctrl or Alt turns the press down.
        if (p.use == WebKeyUse::key) {
            EXPECT_EQ(pair.scan, p.pair.scan);
            // For the katakana row, bytes EF BD B1 decode to U+FF71, and A1 + (FF71 - FF61) gives
            // B1.
            EXPECT_EQ(pair.ascii, p.pair.ascii);
        }
    }
}

}  // namespace
