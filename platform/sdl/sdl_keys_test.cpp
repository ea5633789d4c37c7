/*
 * Checks the key translation with SDL constants alone, so no window or display has to exist. One
 * table of presses goes through bios_key_for and is compared with the pair written beside each
 * press; two small layout functions drive arrangement_of_layout; keypad digits go through
 * alt_entry_key_down and alt_entry_alt_up in the order a user would cause them. A last test has no
 * expected pairs of its own: it holds the window's answer against what decode_terminal_input makes
 * of the matching escape sequence. The tests share only constant tables, so their order does not
 * matter.
 */
#include "platform/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/term/term_keys.h"

namespace {

// Zero could not mark a missing key, because it occurs in real pairs: Alt+x has ascii 0 and a code
// typed with Alt has scan 0. A negative value lies outside the range of a byte and cannot be
// mistaken for either.
constexpr int NOTHING = -1;

// The rows are initialised by position, so a member added or moved here means changing every row
// of KEY_CASES.
struct KeyCase {
    // Printed by SCOPED_TRACE when a check fails, which is the only way to tell the rows apart.
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode keycode;  // what the layout puts on the key, unshifted
    // Lock states count as well as held keys: KMOD_NUM turns keypad 7 from (0x47, 0) into (0x47,
    // '7'), and KMOD_CAPS swaps the case of a letter.
    uint16_t modifiers;
    KeyArrangement arrangement;
    int scan;  // NOTHING: the BIOS gives no key
    // Not compared when scan is NOTHING, so the 0 in those rows is mere filling. In other rows 0
    // is a real expectation: a key without a character, such as F1 with (0x3B, 0).
    int ascii;
};

// Also passed in the AZERTY, Dvorak and German rows, since only two arrangements exist. That is
// why Shift with the AZERTY comma is expected to give nothing: the US arrangement does not tell
// what that layout puts there.
constexpr KeyArrangement US = KeyArrangement::us;
constexpr KeyArrangement JP = KeyArrangement::japanese;

// Expected pairs are those of a PC keyboard read with INT 16h function 0.
const KeyCase KEY_CASES[] = {
    {"a", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, US, 0x1E, 'a'},
    {"Shift+a", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, US, 0x1E, 'A'},
    {"Caps Lock a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, US, 0x1E, 'A'},
    {"Caps Lock Shift+a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS | KMOD_RSHIFT, US, 0x1E, 'a'},
    {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, US, 0x2E, 0x03},
    {"Ctrl+Shift+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, US, 0x2E, 0x03},
    {"Ctrl+D", SDL_SCANCODE_D, SDLK_d, KMOD_RCTRL, US, 0x20, 0x04},
    {"Ctrl+V", SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL, US, 0x2F, 0x16},
    {"Ctrl+E", SDL_SCANCODE_E, SDLK_e, KMOD_LCTRL, US, 0x12, 0x05},
    {"Ctrl+T", SDL_SCANCODE_T, SDLK_t, KMOD_LCTRL, US, 0x14, 0x14},
    {"Ctrl+I", SDL_SCANCODE_I, SDLK_i, KMOD_LCTRL, US, 0x17, 0x09},
    {"Ctrl+H", SDL_SCANCODE_H, SDLK_h, KMOD_LCTRL, US, 0x23, 0x08},
    {"Ctrl+M", SDL_SCANCODE_M, SDLK_m, KMOD_LCTRL, US, 0x32, 0x0D},
    {"Alt+x", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, US, 0x2D, 0x00},
    {"Alt+Ctrl+x", SDL_SCANCODE_X, SDLK_x, KMOD_LALT | KMOD_LCTRL, US, 0x2D, 0x00},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, US, 0x0F, 0x09},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, US, 0x0F, 0x00},
    {"Ctrl+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LCTRL, US, NOTHING, 0},
    {"Alt+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LALT, US, NOTHING, 0},
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, US, 0x1C, 0x0D},
    {"Shift+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LSHIFT, US, 0x1C, 0x0D},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, US, 0x1C, 0x0A},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, US, 0x1C, 0x0D},
    {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, US, NOTHING, 0},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, US, 0x0E, 0x08},
    {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, US, 0x0E, 0x7F},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, US, 0x01, 0x1B},
    {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, US, 0x39, 0x20},
    {"Shift+Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LSHIFT, US, 0x39, 0x20},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, US, 0x3B, 0},
    {"F3", SDL_SCANCODE_F3, SDLK_F3, KMOD_NONE, US, 0x3D, 0},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, US, 0x44, 0},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, US, 0x54, 0},
    {"Ctrl+F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL, US, 0x5F, 0},
    {"Alt+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_RALT, US, 0x71, 0},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, US, NOTHING, 0},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, US, 0x4B, 0},
    {"Shift+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LSHIFT, US, 0x4D, 0},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, US, 0x48, 0},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NUM, US, 0x50, 0},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, US, 0x49, 0},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, US, 0x51, 0},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, US, 0x47, 0},
    {"End", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, US, 0x4F, 0},
    {"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, US, 0x52, 0},
    {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, US, 0x53, 0},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, US, 0x73, 0},
    {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL, US, 0x84, 0},
    {"Ctrl+Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LCTRL, US, NOTHING, 0},
    {"Alt+Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LALT, US, NOTHING, 0},
    {"keypad 7, Num Lock off", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, US, 0x47, 0},
    {"keypad 7, Num Lock on", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, US, 0x47, '7'},
    {"Shift+keypad 7, Num Lock on", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM | KMOD_LSHIFT, US, 0x47, 0},
    {"Shift+keypad 7, Num Lock off", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_LSHIFT, US, 0x47, '7'},
    {"keypad 5, Num Lock off", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, US, NOTHING, 0},
    {"keypad . Num Lock on", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, US, 0x53, '.'},
    {"keypad -", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NONE, US, 0x4A, '-'},
    {"keypad /", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NONE, US, 0x35, '/'},
    {"1", SDL_SCANCODE_1, SDLK_1, KMOD_NONE, US, 0x02, '1'},
    {"Shift+2", SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT, US, 0x03, '@'},
    {"Ctrl+2", SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL, US, 0x03, 0x00},
    {"Ctrl+6", SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL, US, 0x07, 0x1E},
    {"Ctrl+3", SDL_SCANCODE_3, SDLK_3, KMOD_LCTRL, US, NOTHING, 0},
    {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, US, 0x78, 0},
    {"Alt+=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT, US, 0x83, 0},
    {"-", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NONE, US, 0x0C, '-'},
    {"Shift+-", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LSHIFT, US, 0x0C, '_'},
    {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, US, 0x1A, 0x1B},
    {"Shift+'", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_LSHIFT, US, 0x28, '"'},
    {"Shift+/", SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_LSHIFT, US, 0x35, '?'},
    {"Shift+`", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_LSHIFT, US, 0x29, '~'},
    // Layouts other than US: the character is the layout's, a letter keeps
    // its own scan code wherever the layout puts it.
    {"AZERTY: the key at Q gives a", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, US, 0x1E, 'a'},
    {"AZERTY: Ctrl+a at Q", SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, US, 0x1E, 0x01},
    {"Dvorak: Ctrl+v at the period key", SDL_SCANCODE_PERIOD, SDLK_v, KMOD_LCTRL, US, 0x2F, 0x16},
    {"AZERTY: , where US has M", SDL_SCANCODE_M, SDLK_COMMA, KMOD_NONE, US, 0x32, ','},
    {"AZERTY: Shift+, is not known", SDL_SCANCODE_M, SDLK_COMMA, KMOD_LSHIFT, US, NOTHING, 0},
    {"a layout's symbol on the 1 key", SDL_SCANCODE_1, SDLK_AMPERSAND, KMOD_NONE, US, 0x02, '&'},
    {"Shift+& is not known", SDL_SCANCODE_1, SDLK_AMPERSAND, KMOD_LSHIFT, US, NOTHING, 0},
    {"German: the key right of 0 gives no ASCII", SDL_SCANCODE_MINUS, 0xDF, KMOD_NONE, US, NOTHING, 0},
    {"JIS: @ right of P", SDL_SCANCODE_LEFTBRACKET, SDLK_AT, KMOD_NONE, JP, 0x1A, '@'},
    {"JIS: Shift+@ is `", SDL_SCANCODE_LEFTBRACKET, SDLK_AT, KMOD_LSHIFT, JP, 0x1A, '`'},
    {"JIS: Shift+2 is \"", SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT, JP, 0x03, '"'},
    {"JIS: Shift+: is *", SDL_SCANCODE_APOSTROPHE, SDLK_COLON, KMOD_LSHIFT, JP, 0x28, '*'},
    {"JIS: ^ right of -", SDL_SCANCODE_EQUALS, SDLK_CARET, KMOD_NONE, JP, 0x0D, '^'},
    {"JIS: Ctrl+^", SDL_SCANCODE_EQUALS, SDLK_CARET, KMOD_LCTRL, JP, 0x0D, 0x1E},
    {"JIS: Shift+ro is _", SDL_SCANCODE_INTERNATIONAL1, SDLK_BACKSLASH, KMOD_LSHIFT, JP, 0x73, '_'},
    {"JIS: Shift+yen is |", SDL_SCANCODE_INTERNATIONAL3, SDLK_BACKSLASH, KMOD_LSHIFT, JP, 0x7D, '|'},
    {"JIS: Shift+0 gives nothing", SDL_SCANCODE_0, SDLK_0, KMOD_LSHIFT, JP, NOTHING, 0},
    {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, US, NOTHING, 0},
    {"Ctrl alone", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, US, NOTHING, 0},
};

TEST(SdlKeys, PairsOfAPcKeyboard) {
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        // 0xAA appears in no expected pair, so a call that returns true but leaves scan or ascii
        // unwritten fails the comparison below.
        BiosKey key = {0xAA, 0xAA};
        bool given = bios_key_for(c.scancode, c.keycode, c.modifiers, c.arrangement, key);
        // An ASSERT leaves the whole test, so a press wrongly given or refused hides the rows
        // after it; a wrong scan or ascii only fails its own row.
        ASSERT_EQ(given, c.scan != NOTHING);
        if (!given) continue;
        EXPECT_EQ(key.scan, c.scan);
        EXPECT_EQ(key.ascii, c.ascii);
    }
}

// Takes the place of SDL_GetKeyFromScancode. It answers for only two keys, so the arrangement has
// to be recognised from these; if arrangement_of_layout comes to depend on another key, both
// layout functions must answer for it too.
SDL_Keycode us_layout(SDL_Scancode scancode) {
    return scancode == SDL_SCANCODE_LEFTBRACKET  ? SDLK_LEFTBRACKET
           : scancode == SDL_SCANCODE_APOSTROPHE ? SDLK_QUOTE
                                                 : SDLK_UNKNOWN;
}
// The same two physical keys as in us_layout, but with the characters JIS puts there: @ right of
// P, and the colon where US has the apostrophe.
SDL_Keycode jis_layout(SDL_Scancode scancode) {
    return scancode == SDL_SCANCODE_LEFTBRACKET  ? SDLK_AT
           : scancode == SDL_SCANCODE_APOSTROPHE ? SDLK_COLON
                                                 : SDLK_UNKNOWN;
}

TEST(SdlKeys, ArrangementFollowsTheLayout) {
    EXPECT_EQ(arrangement_of_layout(us_layout), KeyArrangement::us);
    EXPECT_EQ(arrangement_of_layout(jis_layout), KeyArrangement::japanese);
}

TEST(SdlKeys, AltWithKeypadDigitsTypesACode) {
    struct EntryCase {
        const char* name;
        std::vector<SDL_Scancode> digits;
        int ascii;  // NOTHING: no key when Alt is let go
    };
    // The code grows by a decimal digit at a time: 1, 17, 177, which is 0xB1. For 3 2 1 it reaches
    // 321, and 321 - 256 = 65, the same character as Alt 6 5. The empty list is Alt pressed and
    // let go with nothing between.
    const EntryCase cases[] = {
        {"Alt 1 7 7: half-width katakana", {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_7}, 0xB1},
        {"Alt 6 5", {SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, 'A'},
        {"Alt 3 2 1 wraps to a byte", {SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_1}, 321 & 0xFF},
        {"Alt alone", {}, NOTHING},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry for each case, so that no digits carry over from the one before.
        AltEntry entry;
        // True means the digit was taken by the entry. key_from_event then stops there; otherwise
        // the digit would also be handed on to bios_key_for.
        for (SDL_Scancode d : c.digits) EXPECT_TRUE(alt_entry_key_down(entry, d, KMOD_LALT));
        // Scan is expected to be 0, so it starts as something else to show that it is really
        // written.
        BiosKey key = {0xAA, 0xAA};
        bool given = alt_entry_alt_up(entry, key);
        ASSERT_EQ(given, c.ascii != NOTHING);
        if (!given) continue;
        EXPECT_EQ(key.scan, 0);
        EXPECT_EQ(key.ascii, c.ascii);
    }

    // Any other key abandons the entry, and keypad digits without Alt are keys.
    AltEntry entry;
    EXPECT_TRUE(alt_entry_key_down(entry, SDL_SCANCODE_KP_6, KMOD_LALT));
    // False has two effects: the 6 is forgotten, and the press is left for the caller to read as
    // an ordinary Alt+x.
    EXPECT_FALSE(alt_entry_key_down(entry, SDL_SCANCODE_X, KMOD_LALT));
    BiosKey key;
    // Were the 6 still remembered, letting Alt go would type character 6 after the Alt+x.
    EXPECT_FALSE(alt_entry_alt_up(entry, key));
    EXPECT_FALSE(alt_entry_key_down(entry, SDL_SCANCODE_KP_6, KMOD_NUM));
}

}  // namespace

namespace {

// A grey key gives the same pair in the window as in a terminal, alone and
// with Ctrl (xterm's CSI forms, modifier 1 + 4 for Ctrl). Alt differs on
// purpose: a terminal's Alt may have been an Esc typed just before.
TEST(SdlKeys, GreyKeysGiveWhatTheTerminalGives) {
    // Only agreement is checked here; the pairs themselves, such as scan 0x73 for Ctrl+Left, are
    // pinned in KEY_CASES.
    const struct {
        SDL_Scancode key;
        const char* csi;  // the sequence with %d for the modifier
    } keys[] = {
        {SDL_SCANCODE_HOME, "1;%dH"},   {SDL_SCANCODE_UP, "1;%dA"},       {SDL_SCANCODE_PAGEUP, "5;%d~"},
        {SDL_SCANCODE_LEFT, "1;%dD"},   {SDL_SCANCODE_RIGHT, "1;%dC"},    {SDL_SCANCODE_END, "1;%dF"},
        {SDL_SCANCODE_DOWN, "1;%dB"},   {SDL_SCANCODE_PAGEDOWN, "6;%d~"}, {SDL_SCANCODE_INSERT, "2;%d~"},
        {SDL_SCANCODE_DELETE, "3;%d~"},
    };
    // The plain key is spelled out with modifier 1, so one format serves both cases: Home is ESC
    // [1;1H alone and ESC [1;5H with Ctrl.
    const struct {
        uint16_t sdl;
        int csi;
    } modifiers[] = {{KMOD_NONE, 1}, {KMOD_LCTRL, 5}};
    for (const auto& k : keys)
        for (const auto& m : modifiers) {
            // The longest sequence, such as ESC [1;5H, takes six characters and the closing zero,
            // well within the 16.
            char sequence[16];
            std::snprintf(sequence, sizeof sequence, ("\x1b[" + std::string(k.csi)).c_str(), m.csi);
            // Skips the ESC character, which would garble the failure message.
            SCOPED_TRACE(sequence + 1);
            std::vector<TermInput> decoded;
            decode_terminal_input(reinterpret_cast<const uint8_t*>(sequence), std::strlen(sequence), false,
                                  decoded);
            BiosKey in_window = {};
            // No keycode is given, so the pair must come from the physical key and the modifiers
            // alone.
            bool window_gives = bios_key_for(k.key, SDLK_UNKNOWN, m.sdl, US, in_window);
            // Ctrl+Up gives nothing in the window, so the terminal side must then deliver no input
            // at all rather than some other key. The ASSERT also guards decoded[0] below against
            // an empty vector.
            ASSERT_EQ(decoded.size(), window_gives ? 1u : 0u);
            if (window_gives) {
                EXPECT_EQ(decoded[0].key, in_window);
            }
        }
}

}  // namespace
