// Key scripts: readable key names turned into the BIOS (scan, ascii) pairs
// that a PC keyboard gives for them.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/headless/headless.h"

namespace {

struct NamedKey {
    const char* name;
    uint8_t scan;
    uint8_t ascii;
};

constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", 0x1C, 0x0D},     {"Esc", 0x01, 0x1B}, {"Space", 0x39, 0x20},     {"Tab", 0x0F, 0x09},
    {"Backspace", 0x0E, 0x08}, {"BS", 0x0E, 0x08},  {"Shift+Tab", 0x0F, 0x00}, {"F1", 0x3B, 0},
    {"F2", 0x3C, 0},           {"F3", 0x3D, 0},     {"F4", 0x3E, 0},           {"F5", 0x3F, 0},
    {"F6", 0x40, 0},           {"F7", 0x41, 0},     {"F8", 0x42, 0},           {"F9", 0x43, 0},
    {"F10", 0x44, 0},          {"Home", 0x47, 0},   {"Up", 0x48, 0},           {"PgUp", 0x49, 0},
    {"Left", 0x4B, 0},         {"Right", 0x4D, 0},  {"End", 0x4F, 0},          {"Down", 0x50, 0},
    {"PgDn", 0x51, 0},         {"Insert", 0x52, 0}, {"Delete", 0x53, 0},
};

// Scan codes of the main block, by the ASCII character of the unshifted key.
uint8_t scan_of_char(char c) {
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const uint8_t first_scan[] = {0x02, 0x10, 0x1E, 0x2B};
    static const char* shifted = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
    static const char* unshifted = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./";
    if (c == ' ') return 0x39;
    const char* s = std::strchr(shifted, c);
    if (c != '\0' && s != nullptr) c = unshifted[s - shifted];
    for (int r = 0; r < 4; ++r) {
        const char* p = std::strchr(rows[r], c);
        if (c != '\0' && p != nullptr) return static_cast<uint8_t>(first_scan[r] + (p - rows[r]));
    }
    return 0;
}

}  // namespace

bool key_from_name(const std::string& name, BiosKey& key) {
    for (const NamedKey& k : NAMED_KEYS)
        if (name == k.name) {
            key = {k.scan, k.ascii};
            return true;
        }
    if (name.size() == 1) {
        key = {scan_of_char(name[0]), static_cast<uint8_t>(name[0])};
        return true;
    }
    if (name.size() == 6 && name.compare(0, 2, "0x") == 0) {
        char* end = nullptr;
        unsigned long pair = std::strtoul(name.c_str() + 2, &end, 16);
        if (*end != '\0') return false;
        key = {static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair & 0xFF)};
        return true;
    }
    if (name.size() == 6 && name.compare(0, 5, "Ctrl+") == 0 &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[5])));
        key = {scan_of_char(c), static_cast<uint8_t>(c & 0x1F)};
        return true;
    }
    if (name.size() == 5 && name.compare(0, 4, "Alt+") == 0 &&
        std::isalpha(static_cast<unsigned char>(name[4]))) {
        key = {scan_of_char(static_cast<char>(std::tolower(static_cast<unsigned char>(name[4])))), 0};
        return true;
    }
    if (name.compare(0, 7, "Shift+F") == 0) {
        int n = std::atoi(name.c_str() + 7);
        if (n >= 1 && n <= 10) {
            key = {static_cast<uint8_t>(0x54 + n - 1), 0};
            return true;
        }
    }
    return false;
}

bool parse_key_script(const std::string& script, std::vector<ScriptItem>& items, std::string& error) {
    size_t i = 0;
    while (i < script.size()) {
        unsigned char c = static_cast<unsigned char>(script[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '#') {
            while (i < script.size() && script[i] != '\n') ++i;
        } else if (c == '"') {
            size_t end = script.find('"', i + 1);
            if (end == std::string::npos) {
                error = "a quoted string has no closing quote";
                return false;
            }
            for (size_t j = i + 1; j < end; ++j) {
                BiosKey key = {scan_of_char(script[j]), static_cast<uint8_t>(script[j])};
                items.push_back({ScriptItem::key_press, key, ""});
            }
            i = end + 1;
        } else {
            size_t end = i;
            while (end < script.size() && !std::isspace(static_cast<unsigned char>(script[end]))) ++end;
            std::string word = script.substr(i, end - i);
            i = end;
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
