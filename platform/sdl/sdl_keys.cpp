// The PC keyboard as the BIOS read-key function 0 reports it, built from SDL
// key presses. Function 0 gives ascii 0 for the grey keys and leaves out the
// keys only the enhanced function knows (F11, F12, Ctrl+Up, Alt+Enter, ...).
#include "platform/sdl/sdl_keys.h"

namespace {

constexpr int NONE = -1;

// The main block apart from the letters: the physical key, its scan code,
// the unshifted and shifted characters in each arrangement (0: none), and
// the scan code that Alt gives (0: none).
struct MainKey {
    SDL_Scancode key;
    uint8_t scan;
    char us;
    char us_shifted;
    char japanese;
    char japanese_shifted;
    uint8_t alt_scan;
};

constexpr MainKey MAIN_KEYS[] = {
    {SDL_SCANCODE_1, 0x02, '1', '!', '1', '!', 0x78},
    {SDL_SCANCODE_2, 0x03, '2', '@', '2', '"', 0x79},
    {SDL_SCANCODE_3, 0x04, '3', '#', '3', '#', 0x7A},
    {SDL_SCANCODE_4, 0x05, '4', '$', '4', '$', 0x7B},
    {SDL_SCANCODE_5, 0x06, '5', '%', '5', '%', 0x7C},
    {SDL_SCANCODE_6, 0x07, '6', '^', '6', '&', 0x7D},
    {SDL_SCANCODE_7, 0x08, '7', '&', '7', '\'', 0x7E},
    {SDL_SCANCODE_8, 0x09, '8', '*', '8', '(', 0x7F},
    {SDL_SCANCODE_9, 0x0A, '9', '(', '9', ')', 0x80},
    {SDL_SCANCODE_0, 0x0B, '0', ')', '0', 0, 0x81},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_', '-', '=', 0x82},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+', '^', '~', 0x83},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{', '@', '`', 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}', '[', '{', 0},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':', ';', '+', 0},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"', ':', '*', 0},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~', 0, 0, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|', ']', '}', 0},
    {SDL_SCANCODE_NONUSHASH, 0x2B, '\\', '|', ']', '}', 0},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<', ',', '<', 0},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>', '.', '>', 0},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?', '/', '?', 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|', 0, 0, 0},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0, 0, '\\', '_', 0},  // the JIS "ro" key
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0, 0, '\\', '|', 0},  // the JIS yen key
};

// Control codes of the symbols that have one with Ctrl, by the key's unshifted
// character: Ctrl+2 (the @ of a US keyboard) is code 0 on scan 03.
struct ControlSymbol {
    char symbol;
    uint8_t code;
};
constexpr ControlSymbol CONTROL_SYMBOLS[] = {
    {'2', 0x00}, {'@', 0x00}, {'[', 0x1B}, {'\\', 0x1C}, {']', 0x1D},
    {'6', 0x1E}, {'^', 0x1E}, {'-', 0x1F}, {'_', 0x1F},
};

// The grey keys, and the keypad keys that act as them when they give no
// digit (keypad 5, scan 4C, has no grey meaning for function 0).
struct GreyPadKey {
    SDL_Scancode key;
    GreyKey grey;
};
constexpr GreyPadKey GREY_KEYS[] = {
    {SDL_SCANCODE_HOME, GREY_HOME},     {SDL_SCANCODE_UP, GREY_UP},
    {SDL_SCANCODE_PAGEUP, GREY_PGUP},   {SDL_SCANCODE_LEFT, GREY_LEFT},
    {SDL_SCANCODE_RIGHT, GREY_RIGHT},   {SDL_SCANCODE_END, GREY_END},
    {SDL_SCANCODE_DOWN, GREY_DOWN},     {SDL_SCANCODE_PAGEDOWN, GREY_PGDN},
    {SDL_SCANCODE_INSERT, GREY_INSERT}, {SDL_SCANCODE_DELETE, GREY_DELETE},
};

struct KeypadKey {
    SDL_Scancode key;
    GreyKey grey;
    char digit;
    bool is_grey;  // false for keypad 5
};
constexpr KeypadKey KEYPAD_KEYS[] = {
    {SDL_SCANCODE_KP_7, GREY_HOME, '7', true},        {SDL_SCANCODE_KP_8, GREY_UP, '8', true},
    {SDL_SCANCODE_KP_9, GREY_PGUP, '9', true},        {SDL_SCANCODE_KP_4, GREY_LEFT, '4', true},
    {SDL_SCANCODE_KP_5, {{0x4C, 0}, 0}, '5', false},  {SDL_SCANCODE_KP_6, GREY_RIGHT, '6', true},
    {SDL_SCANCODE_KP_1, GREY_END, '1', true},         {SDL_SCANCODE_KP_2, GREY_DOWN, '2', true},
    {SDL_SCANCODE_KP_3, GREY_PGDN, '3', true},        {SDL_SCANCODE_KP_0, GREY_INSERT, '0', true},
    {SDL_SCANCODE_KP_PERIOD, GREY_DELETE, '.', true},
};

// Keys with one fixed pair whatever the layout: plain and Shift, then Ctrl
// (NONE: nothing), Alt gives nothing for any of them.
struct FixedKey {
    SDL_Scancode key;
    uint8_t scan;
    uint8_t ascii;
    int shift_ascii;
    int ctrl_ascii;
};
constexpr FixedKey FIXED_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, KEY_ESC.scan, KEY_ESC.ascii, KEY_ESC.ascii, KEY_ESC.ascii},
    {SDL_SCANCODE_RETURN, KEY_ENTER.scan, KEY_ENTER.ascii, KEY_ENTER.ascii, KEY_CTRL_ENTER.ascii},
    {SDL_SCANCODE_RETURN2, KEY_ENTER.scan, KEY_ENTER.ascii, KEY_ENTER.ascii, KEY_CTRL_ENTER.ascii},
    {SDL_SCANCODE_KP_ENTER, KEY_ENTER.scan, KEY_ENTER.ascii, KEY_ENTER.ascii, KEY_CTRL_ENTER.ascii},
    {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE.scan, KEY_BACKSPACE.ascii, KEY_BACKSPACE.ascii,
     KEY_CTRL_BACKSPACE.ascii},
    {SDL_SCANCODE_TAB, KEY_TAB.scan, KEY_TAB.ascii, KEY_SHIFT_TAB.ascii, NONE},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-', NONE},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+', NONE},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*', NONE},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/', NONE},
};

bool is_letter(SDL_Keycode keycode) { return keycode >= 'a' && keycode <= 'z'; }

bool give(BiosKey& key, int scan, int ascii) {
    key = {static_cast<uint8_t>(scan), static_cast<uint8_t>(ascii)};
    return true;
}

bool function_key_pair(SDL_Scancode scancode, bool alt, bool ctrl, bool shift, BiosKey& key) {
    if (scancode < SDL_SCANCODE_F1 || scancode > SDL_SCANCODE_F10) return false;
    int n = scancode - SDL_SCANCODE_F1 + 1;
    key = function_key(n, alt ? SCAN_ALT_F1 : ctrl ? SCAN_CTRL_F1 : shift ? SCAN_SHIFT_F1 : SCAN_F1);
    return true;
}

// Letters, digits and symbols: the character follows the layout, the scan
// code of a letter is that letter's own, so Ctrl+V pastes on any layout.
bool main_block_key(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers,
                    KeyArrangement arrangement, BiosKey& key) {
    bool alt = (modifiers & (KMOD_ALT | KMOD_MODE)) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    if (scancode == SDL_SCANCODE_SPACE) return give(key, KEY_SPACE.scan, KEY_SPACE.ascii);
    if (keycode < 0x21 || keycode > 0x7E) return false;
    char c = static_cast<char>(keycode);

    if (is_letter(keycode)) {
        uint8_t scan = scan_of_char(static_cast<uint8_t>(c));
        if (alt) return give(key, scan, 0);
        if (ctrl) return give(key, scan, c & 0x1F);
        bool upper = shift != ((modifiers & KMOD_CAPS) != 0);
        return give(key, scan, upper ? c - 'a' + 'A' : c);
    }

    const MainKey* row = nullptr;
    for (const MainKey& k : MAIN_KEYS)
        if (k.key == scancode) row = &k;
    if (row == nullptr) {
        // A symbol where US has a letter (the M key of AZERTY gives ","), or on a
        // key of the layout's own: typed as it is, unshifted only.
        bool letter_key = scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
        int scan = letter_key ? scan_of_char(static_cast<uint8_t>('a' + (scancode - SDL_SCANCODE_A))) : 0;
        return alt || ctrl || shift ? false : give(key, scan, c);
    }

    if (alt) return row->alt_scan != 0 && give(key, row->alt_scan, 0);
    if (ctrl) {
        for (const ControlSymbol& s : CONTROL_SYMBOLS)
            if (s.symbol == c) return give(key, row->scan, s.code);
        return false;
    }
    if (!shift) return give(key, row->scan, c);
    // Shifted: only where the layout agrees with its arrangement on this key,
    // since another layout's shifted character cannot be known here.
    char plain = arrangement == KeyArrangement::japanese ? row->japanese : row->us;
    char shifted = arrangement == KeyArrangement::japanese ? row->japanese_shifted : row->us_shifted;
    if (plain != c || shifted == 0) return false;
    return give(key, row->scan, shifted);
}

}  // namespace

KeyArrangement arrangement_of_layout(SDL_Keycode (*key_of)(SDL_Scancode)) {
    // The JIS keyboard has @ right of P and : right of ;.
    if (key_of(SDL_SCANCODE_LEFTBRACKET) == '@' && key_of(SDL_SCANCODE_APOSTROPHE) == ':')
        return KeyArrangement::japanese;
    return KeyArrangement::us;
}

bool bios_key_for(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers, KeyArrangement arrangement,
                  BiosKey& key) {
    bool alt = (modifiers & (KMOD_ALT | KMOD_MODE)) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    bool num_lock = (modifiers & KMOD_NUM) != 0;

    if (function_key_pair(scancode, alt, ctrl, shift, key)) return true;

    for (const FixedKey& k : FIXED_KEYS) {
        if (k.key != scancode) continue;
        if (alt) return false;
        if (ctrl) return k.ctrl_ascii != NONE && give(key, k.scan, k.ctrl_ascii);
        return give(key, k.scan, shift ? k.shift_ascii : k.ascii);
    }

    for (const GreyPadKey& k : GREY_KEYS)
        if (k.key == scancode) return grey_key_pair(k.grey, ctrl, alt, key);

    for (const KeypadKey& k : KEYPAD_KEYS) {
        if (k.key != scancode) continue;
        if (alt) return false;  // Alt with keypad digits is the code entry
        if (ctrl) return grey_key_pair(k.grey, ctrl, alt, key);
        // Shift turns the digits off while Num Lock is on, and on while it is off.
        if (num_lock != shift) return give(key, k.grey.plain.scan, k.digit);
        return k.is_grey && grey_key_pair(k.grey, false, false, key);
    }

    return main_block_key(scancode, keycode, modifiers, arrangement, key);
}

bool alt_entry_key_down(AltEntry& entry, SDL_Scancode scancode, uint16_t modifiers) {
    bool alt_only = (modifiers & KMOD_ALT) != 0 && (modifiers & (KMOD_CTRL | KMOD_SHIFT)) == 0;
    int digit = -1;
    for (const KeypadKey& k : KEYPAD_KEYS)
        if (k.key == scancode && k.digit != '.') digit = k.digit - '0';
    if (!alt_only || digit < 0) {
        entry = {};
        return false;
    }
    entry.active = true;
    entry.value = (entry.value * 10 + static_cast<unsigned>(digit)) & 0xFF;
    return true;
}

bool alt_entry_alt_up(AltEntry& entry, BiosKey& key) {
    bool typed = entry.active;
    unsigned value = entry.value;
    entry = {};
    return typed && give(key, 0, value & 0xFF);
}
