// Terminal input: legacy control bytes, the escape sequences of xterm, tmux
// and the linux console, xterm's modifyOtherKeys and the kitty keyboard
// protocol, and UTF-8 text, all turned into the pairs a PC keyboard gives.
#include "platform/term/term_keys.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr uint8_t ESC = 0x1B;

// Ctrl+I shows the text size; Alt+I gives the same pair where Ctrl+I arrives as a tab.
constexpr BiosKey CTRL_I_KEY = ctrl_key('i');

// Modifier bits of a CSI parameter, which is 1 + these.
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;

BiosKey plain_key(uint8_t ch) { return {scan_of_char(ch), ch}; }

// A control byte as it arrives from a terminal without any key protocol.
BiosKey control_key(uint8_t b) {
    switch (b) {
        case 0x00:
            return ctrl_key('@');  // also Ctrl+2
        case 0x08:
            return KEY_BACKSPACE;
        case 0x09:
            return KEY_TAB;
        case 0x0D:
            return KEY_ENTER;
        case 0x1B:
            return KEY_ESC;
        case 0x1C:
            return ctrl_key('\\');
        case 0x1D:
            return ctrl_key(']');
        case 0x1E:
            return ctrl_key('^');
        case 0x1F:
            return ctrl_key('_');
        case 0x7F:
            return KEY_BACKSPACE;
        default:
            return ctrl_key(static_cast<char>('a' + b - 1));
    }
}

void push_key(std::vector<TermInput>& out, BiosKey key) { out.push_back({TermInput::key_press, key}); }

// A terminal sends Esc and a key typed quickly after it as Alt with that key
// (tmux does so for every key, as Alt+F3 or Alt+n), and nothing binds an Alt
// key but Alt+I: so Alt is taken as the Esc it may have been, and the key
// follows it. Gives the modifiers without Alt.
int push_alt_as_esc(std::vector<TermInput>& out, int mods) {
    if ((mods & MOD_ALT) == 0) return mods;
    push_key(out, KEY_ESC);
    return mods & ~MOD_ALT;
}

void push_grey(std::vector<TermInput>& out, const GreyKey& key, int mods) {
    mods = push_alt_as_esc(out, mods);
    BiosKey pair;
    if (grey_key_pair(key, (mods & MOD_CTRL) != 0, false, pair)) push_key(out, pair);
}

// F1 ... F10; F11 and F12 are dropped, as the BIOS read the editor uses drops them.
void push_function(std::vector<TermInput>& out, int n, int mods) {
    mods = push_alt_as_esc(out, mods);
    if (n < 1 || n > 10) return;
    uint8_t f1_scan = SCAN_F1;
    if ((mods & MOD_CTRL) != 0)
        f1_scan = SCAN_CTRL_F1;
    else if ((mods & MOD_SHIFT) != 0)
        f1_scan = SCAN_SHIFT_F1;
    push_key(out, function_key(n, f1_scan));
}

bool is_halfwidth_katakana(uint32_t code) { return code >= 0xFF61 && code <= 0xFF9F; }
BiosKey katakana_key(uint32_t code) { return {0, static_cast<uint8_t>(0xA1 + (code - 0xFF61))}; }

// A key given as a character code and modifiers without Alt, as
// modifyOtherKeys (CSI 27;m;code~) and the kitty protocol (CSI code;m u)
// report it; false for a combination the BIOS read gives no pair for.
bool key_for_code(uint32_t code, int mods, BiosKey& key) {
    bool shift = (mods & MOD_SHIFT) != 0, ctrl = (mods & MOD_CTRL) != 0;
    switch (code) {
        case 27:
            key = KEY_ESC;
            return true;
        case 13:
            key = ctrl ? KEY_CTRL_ENTER : KEY_ENTER;
            return true;
        case 9:
            if (ctrl) return false;
            key = shift ? KEY_SHIFT_TAB : KEY_TAB;
            return true;
        case 8:
        case 127:
            key = ctrl ? KEY_CTRL_BACKSPACE : KEY_BACKSPACE;
            return true;
        case 32:
            key = plain_key(' ');
            return true;
        default:
            break;
    }
    if (is_halfwidth_katakana(code) && !ctrl) {
        key = katakana_key(code);
        return true;
    }
    if (code < 0x21 || code > 0x7E) return false;
    uint8_t ch = static_cast<uint8_t>(code);
    bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    uint8_t lower = letter ? static_cast<uint8_t>(ch | 0x20) : ch;
    if (ctrl) {
        if (letter) {
            key = ctrl_key(static_cast<char>(lower));
            return true;
        }
        switch (ch) {
            case '2':
            case '@':
                key = ctrl_key('@');
                return true;
            case '6':
            case '^':
                key = ctrl_key('^');
                return true;
            case '-':
            case '_':
                key = ctrl_key('_');
                return true;
            case '[':
            case '\\':
            case ']':
                key = ctrl_key(static_cast<char>(ch));
                return true;
            default:
                return false;
        }
    }
    if (shift && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 0x20);
    key = plain_key(ch);
    return true;
}

// Alt+I is the one Alt key with a meaning: Ctrl+I, where that arrives as Tab.
void push_code(std::vector<TermInput>& out, uint32_t code, int mods) {
    BiosKey key;
    if ((mods & (MOD_ALT | MOD_CTRL)) == MOD_ALT && (code == 'i' || code == 'I')) {
        push_key(out, CTRL_I_KEY);
        return;
    }
    if (key_for_code(code, push_alt_as_esc(out, mods), key)) push_key(out, key);
}

// The numeric parameters of a CSI sequence; a sub-parameter after ':' is
// left out, an empty parameter is 0.
struct CsiParams {
    uint32_t value[4] = {};
    int count = 0;
    uint32_t get(int i, uint32_t fallback) const { return i < count && value[i] != 0 ? value[i] : fallback; }
};

CsiParams parse_params(const uint8_t* p, size_t n) {
    CsiParams params;
    bool in_sub = false;
    if (n > 0) params.count = 1;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ';') {
            in_sub = false;
            if (params.count < 4) ++params.count;
            continue;
        }
        if (p[i] == ':') in_sub = true;
        if (in_sub || p[i] < '0' || p[i] > '9' || params.count > 4) continue;
        uint32_t& v = params.value[params.count - 1];
        if (v < 1000000) v = v * 10 + (p[i] - '0');
    }
    return params;
}

// The arrows, Home and End end CSI and SS3 sequences alike.
bool push_cursor_final(std::vector<TermInput>& out, uint8_t final_byte, int mods) {
    static constexpr struct {
        uint8_t final_byte;
        GreyKey key;
    } FINALS[] = {{'A', GREY_UP},   {'B', GREY_DOWN}, {'C', GREY_RIGHT},
                  {'D', GREY_LEFT}, {'H', GREY_HOME}, {'F', GREY_END}};
    for (const auto& f : FINALS)
        if (f.final_byte == final_byte) {
            push_grey(out, f.key, mods);
            return true;
        }
    return false;
}

void handle_csi(const uint8_t* param_bytes, size_t param_length, bool has_intermediates, uint8_t final_byte,
                std::vector<TermInput>& out) {
    if (param_length > 0 && param_bytes[0] == '?') {
        if (final_byte == 'u') out.push_back({TermInput::kitty_flags_reply, {0, 0}});
        if (final_byte == 'c') out.push_back({TermInput::attributes_reply, {0, 0}});
        return;
    }
    if (has_intermediates || (param_length > 0 && param_bytes[0] >= 0x3C)) return;  // replies, not keys
    CsiParams params = parse_params(param_bytes, param_length);
    if (final_byte == 'R' && params.count == 2 && params.get(0, 0) >= FIRST_REPORTED_ROW) {
        TermInput reply = {TermInput::position_reply, {0, 0}};
        reply.row = params.get(0, 0);
        reply.column = params.get(1, 1);
        out.push_back(reply);
        return;
    }
    int mods = static_cast<int>(params.get(1, 1) - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    if (push_cursor_final(out, final_byte, mods)) return;
    switch (final_byte) {
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            push_function(out, final_byte - 'P' + 1, mods);
            return;
        case 'Z':
            push_key(out, KEY_SHIFT_TAB);
            return;
        case 'u':
            push_code(out, params.get(0, 0), mods);
            return;
        case '~':
            break;
        default:
            return;
    }
    switch (params.get(0, 0)) {
        case 1:
        case 7:
            push_grey(out, GREY_HOME, mods);
            return;
        case 2:
            push_grey(out, GREY_INSERT, mods);
            return;
        case 3:
            push_grey(out, GREY_DELETE, mods);
            return;
        case 4:
        case 8:
            push_grey(out, GREY_END, mods);
            return;
        case 5:
            push_grey(out, GREY_PGUP, mods);
            return;
        case 6:
            push_grey(out, GREY_PGDN, mods);
            return;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            push_function(out, static_cast<int>(params.get(0, 0)) - 10, mods);
            return;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            push_function(out, static_cast<int>(params.get(0, 0)) - 11, mods);
            return;
        case 27:
            // modifyOtherKeys: CSI 27 ; modifiers ; code ~
            push_code(out, params.get(2, 0), mods);
            return;
        default:
            return;
    }
}

// SS3 sequences: F1 to F4, the cursor keys in application mode, keypad Enter,
// and the keypad's other keys in application mode (ESC O p is 0 ... ESC O y 9).
void handle_ss3(const CsiParams& params, uint8_t final_byte, std::vector<TermInput>& out) {
    int mods =
        static_cast<int>(params.get(params.count > 1 ? 1 : 0, 1) - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    if (push_cursor_final(out, final_byte, mods)) return;
    static constexpr char KEYPAD[] = "*+,-./0123456789";  // ESC O j to ESC O y
    if (final_byte >= 'j' && final_byte <= 'y') {
        push_key(out, plain_key(static_cast<uint8_t>(KEYPAD[final_byte - 'j'])));
        return;
    }
    switch (final_byte) {
        case 'M':
            push_key(out, KEY_ENTER);
            return;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            push_function(out, final_byte - 'P' + 1, mods);
            return;
        default:
            return;
    }
}

constexpr size_t INCOMPLETE = 0;

// Decodes an escape sequence at bytes[0] == ESC; returns the bytes used, or
// INCOMPLETE when the buffer ends inside it.
size_t decode_escape(const uint8_t* p, size_t n, std::vector<TermInput>& out) {
    if (n < 2) return INCOMPLETE;
    uint8_t second = p[1];
    if (second == '[') {
        if (n >= 3 && p[2] == '[') {
            // The linux console's F1 to F5: ESC [ [ A ... E.
            if (n < 4) return INCOMPLETE;
            if (p[3] >= 'A' && p[3] <= 'E') push_function(out, p[3] - 'A' + 1, 0);
            return 4;
        }
        size_t i = 2;
        while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
        size_t params_end = i;
        while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
        if (i == n) return INCOMPLETE;
        if (p[i] < 0x40 || p[i] > 0x7E) return i;  // broken off: drop what came so far
        handle_csi(p + 2, params_end - 2, i > params_end, p[i], out);
        return i + 1;
    }
    if (second == 'O') {
        size_t i = 2;
        while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
        if (i == n) return INCOMPLETE;
        if (p[i] < 0x40 || p[i] > 0x7E) return i;
        handle_ss3(parse_params(p + 2, i - 2), p[i], out);
        return i + 1;
    }
    if (second == '\t') {  // the linux console's Shift+Tab
        push_key(out, KEY_SHIFT_TAB);
        return 2;
    }
    if (second >= 0x20 && second <= 0x7E) {  // Alt+key
        push_code(out, second, MOD_ALT);
        return 2;
    }
    // Esc followed by another control key or by text: both keys count.
    push_key(out, KEY_ESC);
    return 1;
}

// Decodes one UTF-8 character; only half-width katakana become keys.
size_t decode_utf8(const uint8_t* p, size_t n, std::vector<TermInput>& out) {
    uint8_t lead = p[0];
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0) return 1;  // a stray byte
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) return INCOMPLETE;
        if ((p[i] & 0xC0) != 0x80) return i;  // cut short: drop what came of it
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (is_halfwidth_katakana(code)) push_key(out, katakana_key(code));
    return length;
}

}  // namespace

int esc_delay_ms(const char* value) {
    if (value == nullptr || *value < '0' || *value > '9') return DEFAULT_ESC_DELAY_MS;
    errno = 0;
    char* end = nullptr;
    long ms = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || ms > INT_MAX) return DEFAULT_ESC_DELAY_MS;
    return static_cast<int>(ms);
}

namespace {

constexpr uint8_t PASTE_START[] = {ESC, '[', '2', '0', '0', '~'};

bool starts_with(const uint8_t* p, size_t n, const uint8_t (&marker)[6]) {
    return n >= sizeof marker && std::memcmp(p, marker, sizeof marker) == 0;
}

// Pasted bytes, each end mark among them told apart; stops short of what
// may be the start of an end mark when more may come.
size_t decode_pasted(TermDecoder& decoder, const uint8_t* p, size_t n, bool more_may_come,
                     std::vector<TermInput>& out) {
    size_t i = 0;
    while (i < n) {
        if (p[i] == ESC) {
            if (starts_with(p + i, n - i, PASTE_END_MARK)) {
                out.push_back({TermInput::paste_end_mark, {0, 0}});
                decoder.end_seen = true;
                i += sizeof PASTE_END_MARK;
                continue;
            }
            size_t rest = n - i;
            if (more_may_come && rest < sizeof PASTE_END_MARK &&
                std::memcmp(p + i, PASTE_END_MARK, rest) == 0)
                return i;
        }
        out.push_back({TermInput::paste_byte, {0, p[i]}});
        ++i;
    }
    return i;
}

constexpr long NOT_DESCRIBED = -1;

// A key whose sequence the terminal's description gives: the bytes used,
// INCOMPLETE where the bytes end inside such a sequence and more may come,
// NOT_DESCRIBED where none begins here.
long decode_described(const TermDecoder& decoder, const uint8_t* p, size_t n, bool more_may_come,
                      std::vector<TermInput>& out) {
    if (decoder.described_keys == nullptr) return NOT_DESCRIBED;
    bool waiting = false;
    for (const TermKeySequence& k : *decoder.described_keys) {  // longest first
        size_t length = k.bytes.size();
        if (n >= length && std::memcmp(p, k.bytes.data(), length) == 0) {
            push_key(out, k.key);
            return static_cast<long>(length);
        }
        if (n < length && std::memcmp(p, k.bytes.data(), n) == 0) waiting = true;
    }
    return waiting && more_may_come ? static_cast<long>(INCOMPLETE) : NOT_DESCRIBED;
}

}  // namespace

bool may_begin_paste(const uint8_t* bytes, size_t length) {
    return length <= sizeof PASTE_START && std::memcmp(bytes, PASTE_START, length) == 0;
}

size_t decode_terminal_input(const uint8_t* bytes, size_t length, bool more_may_come,
                             std::vector<TermInput>& out) {
    TermDecoder outside_paste;
    return decode_terminal_input(outside_paste, bytes, length, more_may_come, out);
}

size_t decode_terminal_input(TermDecoder& decoder, const uint8_t* bytes, size_t length, bool more_may_come,
                             std::vector<TermInput>& out) {
    size_t at = 0;
    while (at < length) {
        const uint8_t* p = bytes + at;
        size_t n = length - at;
        size_t used;
        if (decoder.in_paste) {
            used = decode_pasted(decoder, p, n, more_may_come, out);
            at += used;
            break;
        }
        long described = NOT_DESCRIBED;
        if (starts_with(p, n, PASTE_START)) {
            out.push_back({TermInput::paste_start, {0, 0}});
            decoder.in_paste = true;
            used = sizeof PASTE_START;
        } else if ((described = decode_described(decoder, p, n, more_may_come, out)) != NOT_DESCRIBED) {
            if (described == static_cast<long>(INCOMPLETE)) break;
            used = static_cast<size_t>(described);
        } else if (p[0] == ESC)
            used = decode_escape(p, n, out);
        else if (p[0] >= 0x80)
            used = decode_utf8(p, n, out);
        else if (p[0] < 0x20 || p[0] == 0x7F) {
            push_key(out, control_key(p[0]));
            used = 1;
        } else {
            push_key(out, plain_key(p[0]));
            used = 1;
        }
        if (used == INCOMPLETE) {
            if (more_may_come) break;
            // Nothing more came in time: a lone Esc is the Esc key and the
            // bytes after it are keys of their own; a cut-off character goes.
            if (p[0] == ESC) {
                push_key(out, KEY_ESC);
                used = 1;
            } else {
                used = n;
            }
        }
        at += used;
    }
    // The pause after an end mark: the paste is over.
    if (!more_may_come && paste_may_be_over(decoder)) {
        out.push_back({TermInput::paste_end, {0, 0}});
        const std::vector<TermKeySequence>* keys = decoder.described_keys;
        decoder = {};
        decoder.described_keys = keys;
    }
    return at;
}
