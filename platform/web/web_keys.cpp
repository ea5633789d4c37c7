// Browsers name each key press by what it types under the user's layout
// (KeyboardEvent.key), so letters, digits and symbols follow the layout as
// they do in the window, and Ctrl+C, Ctrl+V, ... go by the letter.
#include "platform/web/web_keys.h"

#include <cstring>

namespace {

// The grey keys by the names browsers give them (keypad 5 without Num Lock is "Clear").
struct NamedGreyKey {
    const char* name;
    GreyKey grey;
};
constexpr NamedGreyKey GREY_KEYS[] = {
    {"Home", GREY_HOME},        {"ArrowUp", GREY_UP},    {"PageUp", GREY_PGUP},     {"ArrowLeft", GREY_LEFT},
    {"ArrowRight", GREY_RIGHT}, {"End", GREY_END},       {"ArrowDown", GREY_DOWN},  {"PageDown", GREY_PGDN},
    {"Insert", GREY_INSERT},    {"Delete", GREY_DELETE}, {"Clear", {{0x4C, 0}, 0}},
};

// The keypad's digits and point with Num Lock on keep the scan of their key.
constexpr uint8_t KEYPAD_SCANS[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
constexpr uint8_t KEYPAD_POINT_SCAN = 0x53;

// The keypad's operators, which type the same with or without Num Lock.
struct KeypadSymbol {
    char symbol;
    uint8_t scan;
};
constexpr KeypadSymbol KEYPAD_SYMBOLS[] = {{'-', 0x4A}, {'+', 0x4E}, {'*', 0x37}, {'/', 0x35}};

// Control codes of the symbols that have one with Ctrl: Ctrl+2 (the @ of a
// US keyboard) is code 0, Ctrl+6 is 1E, Ctrl+- is 1F.
struct ControlSymbol {
    char symbol;
    char key;  // whose pair it gives
};
constexpr ControlSymbol CONTROL_SYMBOLS[] = {
    {'2', '@'}, {'@', '@'}, {'[', '['}, {'\\', '\\'}, {']', ']'},
    {'6', '^'}, {'^', '^'}, {'-', '_'}, {'_', '_'},
};

WebKeyUse give(BiosKey& pair, int scan, int ascii) {
    pair = {static_cast<uint8_t>(scan), static_cast<uint8_t>(ascii)};
    return WebKeyUse::key;
}

// F1 ... F10 with Shift, Ctrl or Alt; 0 for any other name.
int function_key_number(const char* key) {
    if (key[0] != 'F' || key[1] < '1' || key[1] > '9') return 0;
    if (key[2] == '\0') return key[1] - '0';
    if (key[1] == '1' && key[2] == '0' && key[3] == '\0') return 10;
    return 0;
}

// A printable ASCII character typed with the modifiers; browser for a
// combination the BIOS read gives nothing for.
WebKeyUse character_key(char c, int modifiers, BiosKey& pair) {
    bool alt = (modifiers & WEB_ALT) != 0, ctrl = (modifiers & WEB_CTRL) != 0;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    char lower = letter ? static_cast<char>(c | 0x20) : c;
    if (alt && ctrl) return WebKeyUse::browser;  // AltGr on many layouts types its character without these
    if (alt) {
        if (letter) return give(pair, scan_of_char(static_cast<uint8_t>(lower)), 0);
        if (c >= '1' && c <= '9') return give(pair, SCAN_ALT_1 + (c - '1'), 0);
        if (c == '0' || c == '-' || c == '=')
            return give(pair, SCAN_ALT_1 + (c == '0' ? 9 : c == '-' ? 10 : 11), 0);
        return WebKeyUse::browser;
    }
    if (ctrl) {
        if (letter) {
            // Ctrl+Shift+V is the browser's paste as plain text; Ctrl+V stays the
            // editor's own (insert the copied line).
            if (lower == 'v' && (modifiers & WEB_SHIFT) != 0) return WebKeyUse::paste;
            pair = ctrl_key(lower);
            return WebKeyUse::key;
        }
        for (const ControlSymbol& s : CONTROL_SYMBOLS)
            if (s.symbol == c) {
                pair = ctrl_key(s.key);
                // The pair keeps the scan of the key pressed, as a PC keyboard gives it.
                pair.scan = scan_of_char(static_cast<uint8_t>(c));
                return WebKeyUse::key;
            }
        return WebKeyUse::browser;
    }
    return give(pair, scan_of_char(static_cast<uint8_t>(c)), static_cast<uint8_t>(c));
}

// The pair of a half-width katakana (U+FF61 ... U+FF9F, three bytes of UTF-8)
// that a kana layout types: its Shift-JIS byte, scan 0.
bool katakana_key(const char* key, BiosKey& pair) {
    const auto* k = reinterpret_cast<const unsigned char*>(key);
    if (k[0] != 0xEF || k[1] == '\0' || k[2] == '\0' || k[3] != '\0') return false;
    unsigned code = 0xF000u | (k[1] & 0x3Fu) << 6 | (k[2] & 0x3Fu);
    if (code < 0xFF61 || code > 0xFF9F) return false;
    pair = {0, static_cast<uint8_t>(0xA1 + (code - 0xFF61))};
    return true;
}

}  // namespace

WebKeyUse web_key_for(const char* key, int modifiers, BiosKey& pair) {
    bool shift = (modifiers & WEB_SHIFT) != 0, ctrl = (modifiers & WEB_CTRL) != 0;
    bool alt = (modifiers & WEB_ALT) != 0;
    if ((modifiers & WEB_META) != 0 || key == nullptr || key[0] == '\0') return WebKeyUse::browser;

    if (int n = function_key_number(key)) {
        if (n > 10) return WebKeyUse::browser;
        return give(pair,
                    function_key(n, alt     ? SCAN_ALT_F1
                                    : ctrl  ? SCAN_CTRL_F1
                                    : shift ? SCAN_SHIFT_F1
                                            : SCAN_F1)
                        .scan,
                    0);
    }
    if (std::strcmp(key, "Escape") == 0)
        return alt ? WebKeyUse::browser : give(pair, KEY_ESC.scan, KEY_ESC.ascii);
    if (std::strcmp(key, "Enter") == 0) {
        if (alt) return WebKeyUse::browser;
        pair = ctrl ? KEY_CTRL_ENTER : KEY_ENTER;
        return WebKeyUse::key;
    }
    if (std::strcmp(key, "Backspace") == 0) {
        if (alt) return WebKeyUse::browser;
        pair = ctrl ? KEY_CTRL_BACKSPACE : KEY_BACKSPACE;
        return WebKeyUse::key;
    }
    if (std::strcmp(key, "Tab") == 0) {
        if (alt || ctrl) return WebKeyUse::browser;
        pair = shift ? KEY_SHIFT_TAB : KEY_TAB;
        return WebKeyUse::key;
    }
    // Shift+Insert pastes, as in the window.
    if (std::strcmp(key, "Insert") == 0 && shift && !ctrl && !alt) return WebKeyUse::paste;
    for (const NamedGreyKey& k : GREY_KEYS)
        if (std::strcmp(key, k.name) == 0)
            return grey_key_pair(k.grey, ctrl, alt, pair) ? WebKeyUse::key : WebKeyUse::browser;
    if (katakana_key(key, pair)) return ctrl || alt ? WebKeyUse::browser : WebKeyUse::key;
    if (key[1] != '\0') return WebKeyUse::browser;  // another named key, or a character outside ASCII
    char c = key[0];
    if (c == ' ') return alt || ctrl ? WebKeyUse::browser : give(pair, KEY_SPACE.scan, KEY_SPACE.ascii);
    if (c < 0x21 || c > 0x7E) return WebKeyUse::browser;
    if ((modifiers & WEB_KEYPAD) != 0 && !ctrl && !alt) {
        if (c >= '0' && c <= '9') return give(pair, KEYPAD_SCANS[c - '0'], c);
        if (c == '.') return give(pair, KEYPAD_POINT_SCAN, c);
        for (const KeypadSymbol& s : KEYPAD_SYMBOLS)
            if (s.symbol == c) return give(pair, s.scan, c);
    }
    return character_key(c, modifiers, pair);
}
