// Key scripts: readable key names turned into the BIOS (scan, ascii) pairs
// that a PC keyboard gives for them.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/headless/headless.h"

namespace {

// Walks a script once from left to right, appending one item for each key press, paste or mark.
// Bare words that are not marks go to key_from_name, which tries the table first and then the
// patterned forms. Nothing is kept between calls, so the results live only in the caller's list,
// which headless_set_script can then queue.
struct NamedKey {
    const char* name;
    BiosKey key;
};

constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", KEY_ENTER},
    {"Esc", KEY_ESC},
    {"Space", KEY_SPACE},
    {"Tab", KEY_TAB},
    {"Backspace", KEY_BACKSPACE},
    {"BS", KEY_BACKSPACE},
    {"Shift+Tab", KEY_SHIFT_TAB},
    {"Home", KEY_HOME},
    {"Up", KEY_UP},
    {"PgUp", KEY_PGUP},
    {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},
    {"End", KEY_END},
    {"Down", KEY_DOWN},
    {"PgDn", KEY_PGDN},
    {"Insert", KEY_INSERT},
    {"Delete", KEY_DELETE},
    {"F1", function_key(1)},
    {"F2", function_key(2)},
    {"F3", function_key(3)},
    {"F4", function_key(4)},
    {"F5", function_key(5)},
    {"F6", function_key(6)},
    {"F7", function_key(7)},
    {"F8", function_key(8)},
    {"F9", function_key(9)},
    {"F10", function_key(10)},
};

}  // namespace

// Names are case-sensitive, and key is written only when the result is true.
bool key_from_name(const std::string& name, BiosKey& key) {
    for (const NamedKey& k : NAMED_KEYS)
        if (name == k.name) {
            key = k.key;
            return true;
        }

    // Any single byte counts, with scan 0 if no key types it: "A" gives scan 0x1E and code 0x41.
    if (name.size() == 1) {
        key = {scan_of_char(static_cast<uint8_t>(name[0])), static_cast<uint8_t>(name[0])};
        return true;
    }
    // Four hex digits, scan first: 0x4800 is scan 0x48 with code 0, the same pair as Up.
    if (name.size() == 6 && name.compare(0, 2, "0x") == 0) {
        char* end = nullptr;
        unsigned long pair = std::strtoul(name.c_str() + 2, &end, 16);
        // A character that is not a hex digit stops strtoul early and refuses the name.
        if (*end != '\0') return false;
        key = {static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair & 0xFF)};
        return true;
    }
    // Ctrl+S and Ctrl+s both give scan 0x1F and code 0x13.
    if (name.size() == 6 && name.compare(0, 5, "Ctrl+") == 0 &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        key = ctrl_key(static_cast<char>(std::tolower(static_cast<unsigned char>(name[5]))));
        return true;
    }
    if (name.size() == 5 && name.compare(0, 4, "Alt+") == 0 &&
        std::isalpha(static_cast<unsigned char>(name[4]))) {
        key = {scan_of_char(static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(name[4])))), 0};
        return true;
    }
    if (name.compare(0, 7, "Shift+F") == 0) {
        int n = std::atoi(name.c_str() + 7);
        // Shift+F10 is 0x54 + 9 = 0x5D; an 11 would run into the scan of Ctrl+F1.
        if (n >= 1 && n <= 10) {
            key = function_key(n, SCAN_SHIFT_F1);
            return true;
        }
    }
    return false;
}

// Items are appended, never cleared, and those parsed before a bad item stay in the list when the
// result is false.
bool parse_key_script(const std::string& script, std::vector<ScriptItem>& items, std::string& error) {
    size_t i = 0;
    while (i < script.size()) {
        // The classification functions need an unsigned value, since UTF-8 bytes may be negative
        // as char.
        unsigned char c = static_cast<unsigned char>(script[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '#') {
            while (i < script.size() && script[i] != '\n') ++i;
        } else if (script.compare(i, 6, "Paste\"") == 0) {
            std::string text;
            size_t j = i + 6;
            for (; j < script.size() && script[j] != '"'; ++j) {
                char ch = script[j];
                // Taking the escaped character here keeps \" from ending the paste.
                if (ch == '\\' && j + 1 < script.size()) {
                    char next = script[++j];
                    ch = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
                }
                text += ch;
            }
            if (j >= script.size()) {
                error = "a paste has no closing quote";
                return false;
            }
            items.push_back({ScriptItem::paste, KEY_PASTE, text});
            i = j + 1;
        } else if (c == '"') {
            // No escapes here: the next quote ends the string, while spaces and "#" inside it are
            // typed.
            size_t end = script.find('"', i + 1);
            if (end == std::string::npos) {
                error = "a quoted string has no closing quote";
                return false;
            }
            for (size_t j = i + 1; j < end; ++j) {
                // One key press per byte, so a multibyte UTF-8 character becomes several; a paste
                // keeps it whole.
                uint8_t ch = static_cast<uint8_t>(script[j]);
                BiosKey key = {scan_of_char(ch), ch};
                items.push_back({ScriptItem::key_press, key, ""});
            }
            i = end + 1;
        } else {
            size_t end = i;
            while (end < script.size() && !std::isspace(static_cast<unsigned char>(script[end]))) ++end;
            std::string word = script.substr(i, end - i);
            i = end;
            // A lone "@" or "!" has no name after it and falls through as an ordinary key.
            if (word.size() > 1 && (word[0] == '@' || word[0] == '!')) {
                items.push_back(
                    {word[0] == '@' ? ScriptItem::snapshot : ScriptItem::pause, {0, 0}, word.substr(1)});
                continue;
            }
            BiosKey key;
            if (!key_from_name(word, key)) {
                error = "unknown key \"" + word + "\"";
                return false;
            }
            items.push_back({ScriptItem::key_press, key, ""});
        }
    }
    return true;
}
